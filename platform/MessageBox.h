#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kiroda {

enum class MessageIcon { Information, Error };

struct Message {
    QString text;
    QString caption;
    MessageIcon icon;
};

// Tells the user something in a modal message box with an OK button. The caption is
// the program's name unless one is given.
void ShowMessage(QWidget* parent, const QString& text, MessageIcon icon = MessageIcon::Information,
                 const QString& caption = QString());

// Tests install a sink that records the messages instead of opening a modal box.
using MessageSink = std::function<void(const Message&)>;
void SetMessageSink(MessageSink sink);

}  // namespace kiroda
