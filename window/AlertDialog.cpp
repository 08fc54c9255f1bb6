/*
 * Builds a small form for one of two alert values and reads the choice back. The constructor
 * creates just the inputs its kind needs and leaves the other kind's pointers null, and
 * countRule() and down() test those pointers to tell which form they are in. The operator box is
 * filled from kOps in order, so a row's index there is also the index of its comparison.
 */
#include "AlertDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The comparisons in the order a user looks for them, as the notices write them.
constexpr follow::CountRule::Op kOps[] = {follow::CountRule::Op::AtLeast, follow::CountRule::Op::AtMost,
                                          follow::CountRule::Op::Equal, follow::CountRule::Op::Above,
                                          follow::CountRule::Op::Below};

} // namespace

AlertDialog::AlertDialog(Kind kind, QWidget* parent) : QDialog(parent), kind_(kind)
{
    setObjectName(QStringLiteral("alertDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    row->addWidget(label);
    if (kind == Kind::Count) {
        setWindowTitle(QStringLiteral("Upozornit na počet hráčů"));
        label->setText(QStringLiteral("Upozornit, až počet hráčů bude"));
        countOperator = new QComboBox(this);
        countOperator->setObjectName(QStringLiteral("countOperator"));
        // The label comes from the rule's own text: a rule with the value 0 reads like "≥ 0", and
        // the part before the first space, "≥", becomes the item. Items must keep the order of
        // kOps, since countRule() looks them up by index.
        for (const follow::CountRule::Op op : kOps)
            countOperator->addItem(follow::CountRule{op, 0}.text().section(u' ', 0, 0));
        countValue = new QSpinBox(this);
        countValue->setObjectName(QStringLiteral("countValue"));
        // A QSpinBox stops at 99 unless told otherwise, so the range is set before larger counts
        // can be entered.
        countValue->setRange(0, 100000);
        countValue->setValue(1);
        row->addWidget(countOperator);
        row->addWidget(countValue);
        label->setBuddy(countOperator);
    } else {
        setWindowTitle(QStringLiteral("Upozornit na výpadek serveru"));
        label->setText(QStringLiteral("Upozornit, když se soupisku nedaří načíst déle než"));
        downMinutes = new QSpinBox(this);
        downMinutes->setObjectName(QStringLiteral("downMinutes"));
        // A day at the most: a server down longer than that is news the user has had.
        downMinutes->setRange(1, 24 * 60);
        downMinutes->setValue(10);
        downMinutes->setSuffix(QStringLiteral(" min"));
        row->addWidget(downMinutes);
        label->setBuddy(downMinutes);
    }
    layout->addLayout(row);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // The toolkit's own words are English without a translation; the window speaks Czech.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Zrušit"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

follow::CountRule AlertDialog::countRule() const
{
    // The Down form has no operator box, so it gives a default rule.
    if (!countOperator)
        return {};
    // currentIndex() is -1 when nothing is selected; the clamp turns that into 0, AtLeast, and
    // keeps the index inside kOps.
    const int at = std::clamp(countOperator->currentIndex(), 0, static_cast<int>(std::size(kOps)) - 1);
    return {kOps[at], countValue->value()};
}

std::chrono::minutes AlertDialog::down() const
{
    // The Count form gives 0 minutes, a value the Down form's own range of 1 to 1440 can't
    // produce.
    return std::chrono::minutes(downMinutes ? downMinutes->value() : 0);
}
