#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kiroda {

enum class MessageIcon { Information, Error, Question };

struct Message {
    QString text;
    QString caption;
    MessageIcon icon;
};

// Tells the user something in a modal message box with an OK button. The caption is
// the program's name unless one is given.
void ShowMessage(QWidget* parent, const QString& text, MessageIcon icon = MessageIcon::Information,
                 const QString& caption = QString());

// Asks the user a question in a modal box with Yes and No buttons, No the default;
// true for Yes.
bool AskQuestion(QWidget* parent, const QString& text, const QString& caption = QString());

// Tests install a sink that records the messages instead of opening a modal box.
using MessageSink = std::function<void(const Message&)>;
void SetMessageSink(MessageSink sink);
// And one that answers the questions. Without it, while a message sink is installed, a
// question is recorded there and answered No: nothing irreversible happens unasked.
using AnswerSink = std::function<bool(const Message&)>;
void SetAnswerSink(AnswerSink sink);

}  // namespace kiroda
