/*
 * Opens a window with two text panes in a splitter and carries its geometry over from one use to
 * the next, restoring it on construction and saving it on close and at application quit.
 */
#include "UI/editors/vkShaderEditor.h"

#include "UI/common/vkWindowGeometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Prax {

ShaderEditor::ShaderEditor()
    : QWidget(nullptr)
    , m_leftPane(new QTextEdit)
    , m_rightPane(new QTextEdit)
    , m_splitter(new QSplitter(Qt::Horizontal, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_splitter->addWidget(m_leftPane);
    m_splitter->addWidget(m_rightPane);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter);

    restoreWindowGeometry(this);
    // The application can quit while the window is still open, without a close event to save from.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ShaderEditor::saveGeometry);
}

void ShaderEditor::saveGeometry()
{
    saveWindowGeometry(this);
}

void ShaderEditor::closeEvent(QCloseEvent *event)
{
    saveGeometry();
    QWidget::closeEvent(event);
}

} // namespace Prax
