#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace Vostrek {
namespace UI {

// A path field with a browse button. filenameSet() reports a name the user
// chose in the dialog or typed (on Return or leaving the field, when the
// text changed); setFilename() shows a name and reports nothing.
class FilenameField : public QWidget
{
    Q_OBJECT
public:
    FilenameField(QWidget *parent = nullptr, QFileDialog::FileMode mode = QFileDialog::AnyFile,
                  bool useNativeDialogs = false);

    void setFilename(const QString &filename);
    QString filename() const;

    void setNameFilters(const QStringList &filters);
    void setDialogCaption(const QString &caption);

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QToolButton *browseButton() const { return m_browseButton; }
    // The open browse dialog, or null.
    QFileDialog *dialog() const { return m_dialog; }

public slots:
    // Opens the file dialog without blocking; the choice arrives later.
    void browse();

signals:
    void filenameSet();

private:
    void commitTyped();
    void chosen(const QString &path);

    QLineEdit *m_lineEdit = nullptr;
    QToolButton *m_browseButton = nullptr;
    QPointer<QFileDialog> m_dialog;
    QFileDialog::FileMode m_mode;
    bool m_useNativeDialogs = false;
    QStringList m_nameFilters;
    QString m_caption;
    QString m_filename;
};

} // namespace UI
} // namespace Vostrek
