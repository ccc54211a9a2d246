/*
 * Builds the options page with fixed geometry, fills its controls from the settings store at start
 * and writes them back at close. The constructor must run before ReadOptions, because reading only
 * changes controls that already exist. Loading a value goes through the same effects as a user's
 * change: the file-types box registers or removes the association through CheckBox2Click, and the
 * quality bar updates its label through ScrollBar1Change. ApplyDebugSwitch shows or hides controls
 * on the main window, depending on whether a Debug value is present. The quality bar's position
 * runs from 0 to 1000, and OggQualityText turns it into the text the label shows.
 */
#include "app/OptionsPage.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <algorithm>

#include "app/Application.h"
#include "app/FileAssociation.h"
#include "app/Tmox.h"
#include "platform/Settings.h"

// The settings key that ReadOptions and WriteOptions open. Each of them puts a backslash in front
// of it.
const char* const kOptionsKey = "Software\\Dornvale\\Tarvesh Mox";

// Rounds to two significant digits, then prints with two decimals. For 1234, unit becomes 100,
// (1234 + 50) / 100 * 100 = 1200 and the result is "12.00". For 155, unit is 10, giving 160 and
// "1.60". For 5, unit stays 1 and the result is "0.05". A negative position reads as 0, giving
// "0.00".
std::string OggQualityText(int position)
{
    // position / 100 in hundredths, rounded half up to two significant digits.
    int hundredths = std::max(position, 0);
    int unit = 1;
    // Each division by ten that leaves at least 100 multiplies unit by ten, so exactly two digits
    // remain above unit.
    for (int v = hundredths; v >= 100; v /= 10)
        unit *= 10;
    hundredths = (hundredths + unit / 2) / unit * unit;
    const int frac = hundredths % 100;
    return std::to_string(hundredths / 100) + "." + (frac < 10 ? "0" : "") + std::to_string(frac);
}

namespace {

// Every check box is 20 px high. Its parent page owns it.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* caption, int x, int y, int w)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(x, y, w, 20);
    return box;
}

// A radio group: a titled box holding radio buttons laid out in columns, ids = item indexes.
QButtonGroup* MakeRadioGroup(QWidget* parent, QGroupBox*& box, const char* name, const char* caption,
                             const QStringList& items, int columns, QRect rect)
{
    box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(rect);
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    // The 16 px subtracted from the width is the left and right inset of the buttons inside the
    // box.
    const int colWidth = (rect.width() - 16) / columns;
    // Rows is the item count divided by the column count, rounded up, and buttons fill the grid
    // column by column. Two items in three columns give 1 row, so the buttons sit at x = 8 and x =
    // 8 + 106. Two items in one column give 2 rows, one under the other.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        b->setGeometry(8 + (i / rows) * colWidth, 26 + (i % rows) * 22, colWidth, 20);
        group->addButton(b, i);
    }
    return group;
}

} // namespace

TOptionsPage::TOptionsPage(TTarvesh& window, QWidget* page) : window_(window)
{
    CheckBox2 = MakeCheckBox(page, "CheckBox2", "Assign Tarvesh Mox to all known file types", 16, 12, 400);

    RadioGroup1 = MakeRadioGroup(page, RadioGroup1Box, "RadioGroup1", " Audio output format ",
                                 {"Keep 16-bit PCM", "Convert to OGG"}, 1, QRect(16, 40, 200, 80));
    SetItemIndex(RadioGroup1, 0);

    GroupBox1 = new QGroupBox(" OGG Quality setting ", page);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(232, 40, 336, 80);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, GroupBox1);
    ScrollBar1->setObjectName("ScrollBar1");
    ScrollBar1->setGeometry(12, 40, 256, 17);
    ScrollBar1->setRange(0, 1000);
    ScrollBar1->setPageStep(1); // the thumb's size, and what a click in the trough moves
    // The value is set before the valueChanged connection exists, so ScrollBar1Change does not run
    // here. Label1's initial "1.00" therefore has to match OggQualityText(100) by hand.
    ScrollBar1->setValue(100);
    Label1 = new QLabel("1.00", GroupBox1);
    Label1->setObjectName("Label1");
    Label1->setGeometry(276, 40, 48, 17);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    CheckBox4 = MakeCheckBox(page, "CheckBox4", "Load textures", 16, 136, 200);
    CheckBox5 = MakeCheckBox(page, "CheckBox5", "Write 3D models", 16, 160, 200);
    CheckBox6 = MakeCheckBox(page, "CheckBox6", "Clear previous", 16, 184, 200);
    CheckBox14 = MakeCheckBox(page, "CheckBox14", "Legacy 3DS", 16, 208, 200);
    RadioGroup2 = MakeRadioGroup(page, RadioGroup2Box, "RadioGroup2", " Model format ", {"OBJ", "3DS"}, 3,
                                 QRect(232, 136, 336, 56));
    SetItemIndex(RadioGroup2, 0);
    CheckBox7 = MakeCheckBox(page, "CheckBox7", "Export legacy ready texes", 16, 232, 200);

    // A change made by the user ends in the error box when the association cannot be written.
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { RunCommand([this] { CheckBox2Click(); }); });
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1Change(); });
}

// An index with no button, such as -1 or one past the end, clears the selection. An exclusive
// group does not let its checked button be unchecked, so exclusivity is switched off while every
// button is cleared and then switched back on.
void TOptionsPage::SetItemIndex(QButtonGroup* group, int index)
{
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
        return;
    }
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

void TOptionsPage::ScrollBar1Change() { Label1->setText(QString::fromStdString(OggQualityText(ScrollBar1->value()))); }

// Each call builds a fresh association from the program folder and the data home under the classes
// root. The box's state at the time of the call decides between registering and unregistering.
void TOptionsPage::CheckBox2Click()
{
    TRegistry classes(TRootKey::ClassesRoot);
    TFileAssociation assoc{classes, RunningProgramFolder(), DataHome()};
    if (CheckBox2->isChecked())
        assoc.Register();
    else
        assoc.Unregister();
}

// The flag is also stored as the window's DebugSwitch property. indexOf returns -1 when the
// Expander is not a page of the tab widget, and then no tab changes. Actions and the button are
// found by object name, and a name that is not found is skipped.
void TOptionsPage::ApplyDebugSwitch(bool on)
{
    window_.setProperty("DebugSwitch", on);
    if (QTabWidget* tabs = window_.PageControl1) {
        const int index = tabs->indexOf(window_.Expander);
        if (index >= 0)
            tabs->setTabVisible(index, on);
    }
    for (const char* name : {"List1", "Inspect1", "Extractdata1", "est1"})
        if (auto* action = window_.findChild<QAction*>(name))
            action->setVisible(on);
    if (auto* button = window_.findChild<QWidget*>("Button3"))
        button->setVisible(on);
}

void TOptionsPage::ReadOptions()
{
    TRegistry reg(TRootKey::CurrentUser);
    ReadOptions(reg);
}

void TOptionsPage::ReadOptions(TRegistry& reg)
{
    // Every step on its own: a key that cannot be read, a value of another type or an association that cannot be
    // written shows the error box, and its control keeps what it holds; the other values are read all the same,
    // and the close stores what the controls then hold.
    bool open = false;
    // The key is opened without creating it. When it is absent or cannot be opened, no value is
    // read and the debug switch is left as it was, so the controls keep their constructor
    // defaults.
    RunCommand([&] { open = reg.OpenKey(std::string("\\") + kOptionsKey, false); });
    if (!open)
        return;
    // Only the presence of Debug counts. Its stored value is never read.
    ApplyDebugSwitch(reg.ValueExists("Debug"));

    // Each value gets its own RunCommand, so a failure on one name skips only that value and the
    // reads below it still run.
    auto read = [&reg](const char* name, auto&& apply) {
        RunCommand([&] {
            if (reg.ValueExists(name))
                apply(name);
        });
    };
    // Check boxes: a change runs the box's own effect, as the user's click would.
    auto setBox = [](QCheckBox* box, bool value) {
        // Returns whether the box actually changed. The signal blocker keeps setChecked from
        // emitting any signal while the box changes.
        if (box->isChecked() == value)
            return false;
        const QSignalBlocker block(box);
        box->setChecked(value);
        return true;
    };
    read("LoadTextures", [&](const char* n) { setBox(CheckBox4, reg.ReadBool(n)); });
    read("WriteOBJ", [&](const char* n) { setBox(CheckBox5, reg.ReadBool(n)); });
    read("AssignFiles", [&](const char* n) {
        // Because the box's signals are blocked, the association is rewritten here only when the
        // stored state differs from the box's current state.
        if (setBox(CheckBox2, reg.ReadBool(n)))
            CheckBox2Click();
    });
    // A stored -1 clears the selection. A stored 5 is clamped to 1 and selects "Convert to OGG".
    read("ConvertFormat", [&](const char* n) { SetItemIndex(RadioGroup1, std::clamp(reg.ReadInteger(n), -1, 1)); });
    // When the position changes, setValue emits valueChanged, which sets the label. A stored 100
    // matches the constructor's value and leaves the label at "1.00".
    read("OggQuality", [&](const char* n) { ScrollBar1->setValue(std::clamp(reg.ReadInteger(n), 0, 1000)); });
    read("ClearPrevious", [&](const char* n) { setBox(CheckBox6, reg.ReadBool(n)); });
    read("Legacy3DS", [&](const char* n) { setBox(CheckBox14, reg.ReadBool(n)); });
    read("Legacy3DSTextures", [&](const char* n) { setBox(CheckBox7, reg.ReadBool(n)); });
    reg.CloseKey();
}

void TOptionsPage::WriteOptions()
{
    TRegistry reg(TRootKey::CurrentUser);
    WriteOptions(reg);
}

void TOptionsPage::WriteOptions(TRegistry& reg)
{
    // Passing true creates the key when it is missing. Debug is never written, so a Debug value
    // placed in the store by hand survives the close. With no radio button selected, checkedId
    // stores -1.
    reg.OpenKey(std::string("\\") + kOptionsKey, true);
    reg.WriteBool("AssignFiles", CheckBox2->isChecked());
    reg.WriteInteger("OggQuality", ScrollBar1->value());
    reg.WriteInteger("ConvertFormat", RadioGroup1->checkedId());
    reg.WriteBool("LoadTextures", CheckBox4->isChecked());
    reg.WriteBool("WriteOBJ", CheckBox5->isChecked());
    reg.WriteBool("ClearPrevious", CheckBox6->isChecked());
    reg.WriteBool("Legacy3DS", CheckBox14->isChecked());
    reg.WriteBool("Legacy3DSTextures", CheckBox7->isChecked());
    reg.CloseKey();
}
