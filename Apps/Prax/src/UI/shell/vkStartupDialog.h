#pragma once

#include <QDialog>

class QDialogButtonBox;
class QListWidget;
class QModelIndex;
class QPushButton;

namespace Prax {

// The window shown while no project is open: the recent projects as large
// thumbnails, Open, "Open a Project..." and Quit. Closing it quits the
// application; opening a project hides it. Made once by the application
// controller and kept; GUI thread.
class StartupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit StartupDialog(QWidget *parent = nullptr);
    ~StartupDialog() override;

    void refreshRecentProjects();
    QSize sizeHint() const override;

    QListWidget *list() const { return m_list; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }
    QPushButton *openOtherButton() const { return m_openOtherButton; }

signals:
    void createNewFile();
    void openRecentFile(const QString &path);
    bool openOtherFile();
    void showDocumentation();
    void showWebSite();
    void startupDialogClosed();

protected slots:
    void fileSelectionChanged();
    void openRecentProject();
    void openOtherProject();
    void dontShowAgain(bool checked);
    void itemDoubleClicked(const QModelIndex &index);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QListWidget *m_list;
    QDialogButtonBox *m_buttonBox;
    QPushButton *m_openOtherButton;
};

} // namespace Prax
