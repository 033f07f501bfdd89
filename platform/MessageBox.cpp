/*
 * Shows modal boxes, or hands the composed message to an installed sink and opens none. Both kinds
 * of message are composed before the sinks are looked at, so a sink gets the same text and caption
 * the box would show. Installing an empty function brings the boxes back.
 */
#include "platform/MessageBox.h"

#include <QMessageBox>

namespace kiroda {
namespace {

MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

AnswerSink& Answerer() {
    static AnswerSink sink;
    return sink;
}

Message Compose(const QString& text, MessageIcon icon, const QString& caption) {
    return {text, caption.isEmpty() ? QStringLiteral("Kiroda") : caption, icon};
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text, MessageIcon icon, const QString& caption) {
    const Message message = Compose(text, icon, caption);
    if (Sink()) {
        Sink()(message);
        return;
    }
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information, message.caption,
                    message.text, QMessageBox::Ok, parent);
    box.exec();
}

bool AskQuestion(QWidget* parent, const QString& text, const QString& caption) {
    const Message message = Compose(text, MessageIcon::Question, caption);
    // The answer sink goes first: with both installed, a question never reaches the message sink.
    if (Answerer()) return Answerer()(message);
    if (Sink()) {
        Sink()(message);
        return false;
    }
    QMessageBox box(QMessageBox::Question, message.caption, message.text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // Anything but Yes counts as No, closing the box included.
    return box.exec() == QMessageBox::Yes;
}

void SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

void SetAnswerSink(AnswerSink sink) { Answerer() = std::move(sink); }

}  // namespace kiroda
