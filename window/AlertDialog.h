#pragma once

#include "Alerts.h"

#include <QDialog>

#include <chrono>

class QComboBox;
class QDialogButtonBox;
class QSpinBox;

// The small dialog of the list's menu that asks for an alert's value: a count of players with
// its comparison ("≥ 50"), or how long a server may stay down before the user is told.
class AlertDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind { Count, Down };
    explicit AlertDialog(Kind kind, QWidget* parent = nullptr);

    [[nodiscard]] Kind kind() const { return kind_; }
    // What the user chose; the other kind's value is meaningless.
    [[nodiscard]] follow::CountRule countRule() const;
    [[nodiscard]] std::chrono::minutes down() const;

    QComboBox* countOperator = nullptr;
    QSpinBox* countValue = nullptr;
    QSpinBox* downMinutes = nullptr;
    QDialogButtonBox* buttons = nullptr;

private:
    Kind kind_;
};
