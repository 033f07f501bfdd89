#pragma once

#include "media/DeviceControls.h"

#include <QDialog>

#include <memory>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;

namespace kiroda {

// A device's own settings, one row per control it reports, applied as they are
// changed: nothing waits for OK. "Defaults" gives every control its default back. A
// setting the device does not take is put back and the line at the bottom says so.
class DevicePropertySheet : public QDialog {
    Q_OBJECT
public:
    DevicePropertySheet(QWidget* owner, const QString& caption, std::vector<std::unique_ptr<DeviceControls>> sources);
    ~DevicePropertySheet() override;

    // False when the device offers nothing to set: such a sheet is not shown.
    bool HasControls() const { return !rows.empty(); }
    QPushButton* DefaultsButton() const { return defaultsButton; }
    QString Status() const;
    // The row widget of the named control (slider, check box, list or button); null if none.
    QWidget* ControlWidget(const QString& name) const;

    // Each change takes effect on the device at once, as the user makes it.
    void Apply(size_t row, int value);
    void RestoreDefaults();
    // Reads every control back from the device; a control the device no longer
    // reports is disabled.
    void Refresh();

private:
    struct Row {
        DeviceControls* source;
        DeviceControl control;
        QWidget* widget;
        QLabel* valueLabel;  // sliders only
    };
    void AddRows(DeviceControls* source);
    QWidget* MakeWidget(size_t row);
    void ShowRow(Row& row);

    std::vector<std::unique_ptr<DeviceControls>> sources;
    std::vector<Row> rows;
    QLabel* status = nullptr;
    QPushButton* defaultsButton = nullptr;
    QGridLayout* grid = nullptr;
};

}  // namespace kiroda
