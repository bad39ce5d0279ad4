#pragma once

#include "UI/common/vkPrompter.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

namespace VkTest {

// A prompter for tests: records every box and file dialog the code under
// test asks for and answers from queues instead of showing anything.
// Installed for the life of the object.
//
//   PromptRecorder prompts;
//   prompts.answerMessage(QMessageBox::No);
//   prompts.answerFile({"/tmp/a.pxi"});
//   ... run the code ...
//   EXPECT_EQ(prompts.messages.at(0).title, "Error");
class PromptRecorder : public Prax::Prompter
{
public:
    PromptRecorder()
        : m_scope(this)
    {
    }

    QList<Prax::MessageRequest> messages;
    QList<Prax::FileDialogRequest> fileDialogs;

    void answerMessage(QMessageBox::StandardButton button) { m_messageAnswers.enqueue(button); }
    // An empty list answers as a cancelled dialog.
    void answerFile(const QStringList &paths) { m_fileAnswers.enqueue(paths); }

    // With no queued answer: the box's default button when it names one,
    // else the button Escape would pick (Cancel, No, Ok, in that order),
    // else the lowest button the box has.
    QMessageBox::StandardButton showMessage(const Prax::MessageRequest &request) override
    {
        messages.append(request);
        if (!m_messageAnswers.isEmpty())
            return m_messageAnswers.dequeue();
        if (request.defaultButton != QMessageBox::NoButton)
            return request.defaultButton;
        for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
            if (request.buttons.testFlag(b))
                return b;
        }
        for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            if (request.buttons & bit)
                return static_cast<QMessageBox::StandardButton>(bit);
        }
        return QMessageBox::NoButton;
    }

    // Runs while a file dialog is open, before it is answered: what another
    // program does meanwhile.
    std::function<void()> whileFileDialogOpen;

    // With no queued answer the dialog counts as cancelled.
    QStringList showFileDialog(const Prax::FileDialogRequest &request, QString *selectedFilter) override
    {
        fileDialogs.append(request);
        if (whileFileDialogOpen)
            whileFileDialogOpen();
        if (selectedFilter && selectedFilter->isEmpty())
            *selectedFilter = request.filter.section(QStringLiteral(";;"), 0, 0);
        return m_fileAnswers.isEmpty() ? QStringList() : m_fileAnswers.dequeue();
    }

    int messageCount() const { return messages.size(); }

private:
    Prax::ScopedPrompter m_scope;
    QQueue<QMessageBox::StandardButton> m_messageAnswers;
    QQueue<QStringList> m_fileAnswers;
};

} // namespace VkTest
