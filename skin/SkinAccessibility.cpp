/*
 * Describes the skin's widgets and the application object to Qt's accessibility layer.
 * InstallSkinAccessibility registers SkinFactory once; Qt then passes it a class name and an
 * object, and it answers with the matching adapter or with null. The adapters keep no state of
 * their own: they read the widget at each query and hand presses and values back to it. A button
 * and its caption refer to each other through the caption's buddy.
 */
#include "skin/SkinAccessibility.h"

#include "skin/CHoverButton.h"
#include "skin/CLabel.h"
#include "skin/CMySliderControl.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWindow>

namespace kiroda {
namespace {

class HoverButtonAccessible : public QAccessibleWidget {
public:
    explicit HoverButtonAccessible(CHoverButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return Button()->SpokenName();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const CHoverButton* b = Button();
        // Checked makes the button checkable even while it is unlatched, Pressed reports the latch
        // as being held down, and Look tells a screen reader nothing about the latch.
        switch (b->LatchMeaning()) {
        case CHoverButton::Latch::Checked:
            s.checkable = true;
            s.checked = b->IsLatched();
            break;
        case CHoverButton::Latch::Pressed: s.pressed = b->IsLatched(); break;
        case CHoverButton::Latch::Look: break;
        }
        // This can only set the flag, so a latched button stays pressed after the mouse lets go.
        if (b->isDown()) s.pressed = true;
        return s;
    }

    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        // match is a mask of the relations wanted, so the search is skipped when labels are not
        // among them. The flag says what the returned object is to this one: the caption is the
        // button's Label, and CaptionAccessible returns the button as Labelled.
        if (!(match & QAccessible::Label) || !Button()->parentWidget()) return found;
        // The search goes through the button's siblings for captions that name it as their buddy.
        // A caption under another parent is not found, and several captions for one button are all
        // reported.
        for (CLabel* caption : Button()->parentWidget()->findChildren<CLabel*>(Qt::FindDirectChildrenOnly))
            if (caption->Buddy() == Button())
                found.append({QAccessible::queryAccessibleInterface(caption), QAccessible::Label});
        return found;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Put first, ahead of the base class's actions. A disabled button does not offer it, in
        // step with doAction, which does not click one.
        if (Button()->isEnabled()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        // As Qt's own buttons do: the press shows, and the screen reader's call returns
        // at once rather than after the command.
        if (name == pressAction() && Button()->isEnabled())
            Button()->animateClick();
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    CHoverButton* Button() const { return static_cast<CHoverButton*>(widget()); }
};

class CaptionAccessible : public QAccessibleWidget {
public:
    explicit CaptionAccessible(CLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return Label()->Text();
        return QAccessibleWidget::text(t);
    }

    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        // The label holds its buddy in a QPointer, so a control that has been destroyed reads as
        // null and no relation is given.
        if ((match & QAccessible::Labelled) && Label()->Buddy())
            found.append({QAccessible::queryAccessibleInterface(Label()->Buddy()), QAccessible::Labelled});
        return found;
    }

private:
    CLabel* Label() const { return static_cast<CLabel*>(widget()); }
};

class VolumeSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VolumeSliderAccessible(CMySliderControl* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // Qt reaches the value methods through this call, and without this case the slider would seem
    // to have no value to set. The static_cast matters: with two base classes the value interface
    // lies at a different address from the object, and a void pointer cannot correct that later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(Slider()->value());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Slider()->value(); }
    // ChooseValue rather than setValue, so that ValueChosen is emitted as well. A variant that
    // does not convert to a number counts as 0.
    void setCurrentValue(const QVariant& value) override { Slider()->ChooseValue(value.toInt()); }
    QVariant maximumValue() const override { return Slider()->maximum(); }
    QVariant minimumValue() const override { return Slider()->minimum(); }
    QVariant minimumStepSize() const override { return Slider()->singleStep(); }

private:
    CMySliderControl* Slider() const { return static_cast<CMySliderControl*>(widget()); }
};

// The program with its open popup menus among its windows: Qt names the application
// as a popup's parent but leaves popups out of its children, so a screen reader walking
// the tree would not find an open menu.
class ApplicationAccessible : public QAccessibleObject {
public:
    ApplicationAccessible() : QAccessibleObject(QApplication::instance()) {}

    QAccessibleInterface* parent() const override { return nullptr; }
    int childCount() const override { return int(Windows().size()); }
    // The window list is built afresh in each call, so an index holds only while the set of
    // windows stays the same; one out of range gives null.
    QAccessibleInterface* child(int index) const override {
        const QList<QWindow*> windows = Windows();
        return index >= 0 && index < windows.size() ? windows[index]->accessibleRoot() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        const QList<QWindow*> windows = Windows();
        for (qsizetype i = 0; i < windows.size(); ++i)
            if (windows[i]->accessibleRoot() == child) return int(i);
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        QWindow* window = QGuiApplication::focusWindow();
        return window ? window->accessibleRoot() : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QGuiApplication::applicationName();
        if (t == QAccessible::Description) return QGuiApplication::applicationFilePath();
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Application; }
    QAccessible::State state() const override { return {}; }

private:
    static QList<QWindow*> Windows() {
        QList<QWindow*> found;
        // Windows without an accessible root are left out here, so that childCount, child and
        // indexOfChild agree on the numbering and child has an interface to return for each index.
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->type() != Qt::Desktop && window->accessibleRoot()) found << window;
        return found;
    }
};

// Qt tries the object's own class name and then those of its base classes, so an object of a
// derived class arrives here under its base's name and the casts still hold. Qt takes ownership of
// the adapter returned.
QAccessibleInterface* SkinFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(CHoverButton::staticMetaObject.className()))
        return new HoverButtonAccessible(static_cast<CHoverButton*>(object));
    if (key == QLatin1String(CLabel::staticMetaObject.className()))
        return new CaptionAccessible(static_cast<CLabel*>(object));
    if (key == QLatin1String(CMySliderControl::staticMetaObject.className()))
        return new VolumeSliderAccessible(static_cast<CMySliderControl*>(object));
    // The comparison with the instance matters because ApplicationAccessible takes no object and
    // describes the running application itself.
    if (key == QLatin1String(QApplication::staticMetaObject.className()) && object == QApplication::instance())
        return new ApplicationAccessible;
    return nullptr;
}

}  // namespace

void InstallSkinAccessibility() {
    // After the application's own factory, which would otherwise be asked first.
    static bool installed = false;
    // A call made before the application object exists leaves installed false, so a later call can
    // still register the factory.
    if (installed || !QApplication::instance()) return;
    installed = true;
    QAccessible::installFactory(SkinFactory);
}

}  // namespace kiroda
