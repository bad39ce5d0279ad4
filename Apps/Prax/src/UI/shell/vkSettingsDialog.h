#pragma once

#include <QDialog>
#include <QDialogButtonBox>

class QListWidget;
class QStackedWidget;
class QVBoxLayout;

namespace Vostrek {
namespace UI {

// The preferences window: categories on the left, their pages on the right,
// OK, Cancel and Restore Defaults below. Settings pages hear of each button;
// a plain widget is only shown. Short-lived and modal; owns its pages.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Only the first page added can be selected through select. A settings
    // page loads its values here.
    void addPage(QWidget *page, bool select, const char *toolTip = nullptr);
    QPushButton *button(QDialogButtonBox::StandardButton which) const;
    QListWidget *categoryList() const { return m_categoryList; }
    QStackedWidget *pageStack() const { return m_pageStack; }

    QSize sizeHint() const override;

signals:
    void reverted();

public slots:
    // Shows the page; the highlighted row stays.
    void selectCategory(int index);
    // Shows the page and highlights its row.
    void selectCategory(QWidget *category);

protected slots:
    void categorySelectionChanged();
    void revert();

private:
    QVBoxLayout *m_leftColumn;
    QVBoxLayout *m_rightColumn;
    QListWidget *m_categoryList;
    QStackedWidget *m_pageStack;
    QDialogButtonBox *m_buttonBox;
};

} // namespace UI
} // namespace Vostrek
