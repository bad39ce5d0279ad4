#pragma once

#include <QWidget>

class QSplitter;
class QTextEdit;

namespace Prax {

// A top-level window with two plain text panes side by side for shader
// sources. It holds no shader and compiles nothing; it only keeps its frame
// geometry under the key the project windows share. Deletes itself when
// closed; GUI thread.
class ShaderEditor : public QWidget
{
    Q_OBJECT

public:
    ShaderEditor();

    QTextEdit *leftPane() const { return m_leftPane; }
    QTextEdit *rightPane() const { return m_rightPane; }
    QSplitter *splitter() const { return m_splitter; }

public slots:
    void saveGeometry();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTextEdit *m_leftPane;
    QTextEdit *m_rightPane;
    QSplitter *m_splitter;
};

} // namespace Prax
