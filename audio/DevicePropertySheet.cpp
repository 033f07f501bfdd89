/*
 * Builds a modal sheet with a row for each control the given devices offer and keeps the rows in
 * step with the devices. A user's change goes from the widget through Apply to the device's Set;
 * Refresh then reads the controls back, so a row shows what the device reports, not what was asked
 * for. A change reported by a device enters at Refresh too. The handlers find their row by its
 * index, so rows must not be removed or reordered once built.
 */
#include "audio/DevicePropertySheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace kiroda {
namespace {

// A V4L2 control takes only values on its step grid.
int OnStep(const DeviceControl& control, int value) {
    // A step of 0 would divide by zero below.
    if (control.step <= 1) return value;
    // Rounds to the nearest step counted from the minimum: with minimum 5 and step 10, 37 gives
    // (32 + 5) / 10 = 3 steps, so 35. The 64-bit sums keep wide ranges from overflowing.
    const int64_t steps = (int64_t(value) - control.minimum + control.step / 2) / control.step;
    return static_cast<int>(
        std::clamp<int64_t>(control.minimum + steps * control.step, control.minimum, control.maximum));
}

}  // namespace

DevicePropertySheet::DevicePropertySheet(QWidget* owner, const QString& caption,
                                         std::vector<std::unique_ptr<DeviceControls>> devices)
    : QDialog(owner), sources(std::move(devices)) {
    setWindowTitle(caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 220);
    layout->addLayout(grid);
    for (const auto& source : sources) {
        AddRows(source.get());
        source->OnChanged([this] { Refresh(); });
    }
    status = new QLabel(this);
    status->setProperty("role", QStringLiteral("status"));
    layout->addWidget(status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    defaultsButton = buttons->addButton(tr("Defaults"), QDialogButtonBox::ResetRole);
    connect(defaultsButton, &QPushButton::clicked, this, &DevicePropertySheet::RestoreDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    defaultsButton->setEnabled(
        std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.control.hasDefault; }));
    if (owner) move(owner->mapToGlobal(QPoint(0, 0)));
}

DevicePropertySheet::~DevicePropertySheet() {
    // The devices' change handlers point here.
    for (const auto& source : sources) source->OnChanged({});
}

void DevicePropertySheet::AddRows(DeviceControls* source) {
    for (DeviceControl& control : source->Controls()) {
        // The handlers keep this index and not a pointer, because a later push_back may move the
        // rows.
        const size_t index = rows.size();
        rows.push_back({source, std::move(control), nullptr, nullptr});
        Row& row = rows.back();
        const int line = static_cast<int>(index);
        if (row.control.kind != ControlKind::Button) grid->addWidget(new QLabel(row.control.name, this), line, 0);
        row.widget = MakeWidget(index);
        grid->addWidget(row.widget, line, 1);
        if (row.control.kind == ControlKind::Slider) {
            row.valueLabel = new QLabel(this);
            row.valueLabel->setMinimumWidth(48);
            grid->addWidget(row.valueLabel, line, 2);
        }
        ShowRow(row);
    }
}

QWidget* DevicePropertySheet::MakeWidget(size_t index) {
    const DeviceControl& control = rows[index].control;
    switch (control.kind) {
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, this);
        // The range is set before the connect: a minimum above 0 moves the slider's value, which
        // would otherwise reach Apply while the sheet is still being built.
        slider->setRange(control.minimum, control.maximum);
        slider->setSingleStep(control.step);
        // A tenth of the range, but at least one step: 0 to 255 pages by 25.
        slider->setPageStep(std::max(control.step, (control.maximum - control.minimum) / 10));
        connect(slider, &QSlider::valueChanged, this, [this, index](int value) { Apply(index, value); });
        return slider;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(this);
        connect(box, &QCheckBox::toggled, this, [this, index](bool on) { Apply(index, on ? 1 : 0); });
        return box;
    }
    case ControlKind::List: {
        auto* list = new QComboBox(this);
        for (const ControlChoice& choice : control.choices) list->addItem(choice.label, choice.value);
        // Unlike currentIndexChanged, activated comes only from the user's choice; the item's data
        // is the device's value, which need not equal its position.
        connect(list, &QComboBox::activated, this,
                [this, index, list](int item) { Apply(index, list->itemData(item).toInt()); });
        return list;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(control.name, this);
        connect(button, &QPushButton::clicked, this, [this, index] { Apply(index, 1); });
        return button;
    }
    }
    return nullptr;
}

void DevicePropertySheet::ShowRow(Row& row) {
    const DeviceControl& control = row.control;
    // Without this, showing a value would come back through Apply as if the user had changed it.
    const QSignalBlocker quiet(row.widget);
    row.widget->setEnabled(control.enabled);
    if (auto* slider = qobject_cast<QSlider*>(row.widget)) {
        slider->setValue(control.value);
        row.valueLabel->setText(QString::number(control.value));
    } else if (auto* box = qobject_cast<QCheckBox*>(row.widget)) {
        box->setChecked(control.value != 0);
    } else if (auto* list = qobject_cast<QComboBox*>(row.widget)) {
        // A value that is not among the choices gives index -1, which leaves the list without a
        // selection.
        list->setCurrentIndex(list->findData(control.value));
    }
}

void DevicePropertySheet::Apply(size_t index, int value) {
    Row& row = rows[index];
    value = OnStep(row.control, value);
    // Nothing is sent when the snapped value is the current one, but the slider is put back on it:
    // at 40 with minimum 0 and step 10, a drag to 42 returns to 40. A button holds no state to
    // compare, so each press is sent.
    if (row.control.kind != ControlKind::Button && value == row.control.value) {
        ShowRow(row);
        return;
    }
    if (row.source->Set(row.control.id, value))
        status->clear();
    else
        status->setText(tr("%1: the device did not take the new setting.").arg(row.control.name));
    // Also after a refusal, to put the widget back to the device's value. It follows the status
    // text so that the message about a missing device replaces the one about the setting.
    Refresh();
}

void DevicePropertySheet::RestoreDefaults() {
    // An automatic mode makes its manual setting inactive, and cameras list the mode
    // first: going backwards sets the manual value while it can still be set; a
    // second, forward pass catches the settings a restored mode made usable again.
    auto restore = [this](size_t index) {
        // Read from the row on each call, since the Refresh in an earlier Apply may have changed
        // its value or enabled state.
        const DeviceControl& control = rows[index].control;
        if (control.hasDefault && control.enabled && control.value != control.defaultValue)
            Apply(index, control.defaultValue);
    };
    for (size_t index = rows.size(); index-- > 0;) restore(index);
    for (size_t index = 0; index < rows.size(); ++index) restore(index);
}

void DevicePropertySheet::Refresh() {
    for (const auto& source : sources) {
        const std::vector<DeviceControl> now = source->Controls();
        for (Row& row : rows) {
            if (row.source != source.get()) continue;
            // Controls are matched by id, not position. One that is gone keeps its row, disabled
            // and with its last value.
            const auto found =
                std::find_if(now.begin(), now.end(), [&](const DeviceControl& c) { return c.id == row.control.id; });
            if (found != now.end())
                row.control = *found;
            else
                row.control.enabled = false;
            ShowRow(row);
        }
        // A device that had no controls from the start is not reported as gone.
        const bool hadRows =
            std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.source == source.get(); });
        if (hadRows && now.empty()) status->setText(tr("The device is no longer there."));
    }
}

QString DevicePropertySheet::Status() const { return status->text(); }

QWidget* DevicePropertySheet::ControlWidget(const QString& name) const {
    for (const Row& row : rows)
        if (row.control.name == name) return row.widget;
    return nullptr;
}

}  // namespace kiroda
