/*
 * Shows a message in a modal box, or hands it to the installed sink and returns without opening
 * one.
 */
#include "MessageBox.h"

#include <QMessageBox>

namespace kiroda {
namespace {

// Built on first use; an empty function means that the box is shown.
MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text, MessageIcon icon, const QString& caption) {
    const Message message{text, caption.isEmpty() ? QStringLiteral("Kiroda") : caption, icon};
    if (Sink()) {
        Sink()(message);
        return;
    }
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                    message.caption, message.text, QMessageBox::Ok, parent);
    box.exec();
}

void SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

}  // namespace kiroda
