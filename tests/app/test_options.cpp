/*
 * Drives the main window's options page with gtest and QTest, checking what start shows, what
 * closing stores under the options key, and how file associations are registered and removed. Each
 * test creates an XdgHome and looks for results under its UserFile, ClassesFile, Config and Data
 * paths. Window builds the main window with scripted dialogs, whose errors list collects the error
 * texts, and it adds hidden actions and a button under the debug names when the window lacks them,
 * so the visibility checks always find objects. Tests seed values through OptionsKey before
 * building Window, then call FormCreate and inspect the controls.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "support/TestApp.h"
#include "XdgHome.h"
#include "app/FileAssociation.h"
#include "app/OptionsPage.h"
#include "app/Tmox.h"
#include "platform/Settings.h"

namespace fs = std::filesystem;

namespace {

// ItemsShown counts how many of these four actions are visible.
const char* const kDebugItems[] = {"List1", "Inspect1", "Extractdata1", "est1"};

// The window with stand-ins for debug controls that no page has built yet.
struct Window {
    TTarveshApplication& app = App();
    // dialogs is declared before w because w is built with it; the order of the members is the
    // order of construction.
    ScriptedDialogs dialogs;
    TTarvesh w{dialogs};
    Window()
    {
        app.SetDialogs(&dialogs);
        // Added actions are parented to w, so w owns them; they start hidden, so a start that does
        // not show them counts 0.
        for (const char* name : kDebugItems)
            if (!w.findChild<QAction*>(name)) {
                auto* a = new QAction(name, &w);
                a->setObjectName(name);
                a->setVisible(false);
            }
        if (!w.findChild<QWidget*>("Button3")) {
            auto* b = new QPushButton("Open...", w.Expander);
            b->setObjectName("Button3");
        }
    }
    // The app's dialogs pointer is cleared before the members, and with them dialogs, are
    // destroyed.
    ~Window() { app.SetDialogs(nullptr); }
    TOptionsPage& Options() { return *w.OptionsPage; }
    bool UnpackerTab() { return w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.Expander)); }
    // findChild is not checked for null because the constructor guarantees a widget of this name
    // exists.
    bool Button3() { return !w.findChild<QWidget*>("Button3")->isHidden(); }
    int ItemsShown()
    {
        int n = 0;
        for (const char* name : kDebugItems)
            n += w.findChild<QAction*>(name)->isVisible() ? 1 : 0;
        return n;
    }
};

TRegistry OptionsKey()
{
    TRegistry reg;
    // The key is created when missing, so calling this without writing leaves an empty options
    // key.
    reg.OpenKey(std::string("\\") + kOptionsKey, true);
    return reg;
}

std::string ReadText(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    // A missing file gives an empty string.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace

// No key exists, so the expected values are the controls' starting state.
TEST(OptionsPage, FirstStartKeepsTheDesignDefaults)
{
    XdgHome home;
    Window win;
    win.w.FormCreate({});
    auto& o = win.Options();
    EXPECT_TRUE(win.UnpackerTab());
    EXPECT_TRUE(win.Button3());
    EXPECT_EQ(win.ItemsShown(), 0);
    EXPECT_FALSE(o.CheckBox2->isChecked());
    EXPECT_EQ(o.CheckBox2->text(), "Assign Tarvesh Mox to all known file types");
    EXPECT_EQ(o.RadioGroup1->checkedId(), 0);
    EXPECT_EQ(o.RadioGroup1->button(1)->text(), "Convert to OGG");
    EXPECT_EQ(o.ScrollBar1->value(), 100);
    EXPECT_EQ(o.ScrollBar1->maximum(), 1000);
    EXPECT_EQ(o.Label1->text(), "1.00");
    for (QCheckBox* b : {o.CheckBox4, o.CheckBox5, o.CheckBox6, o.CheckBox14, o.CheckBox7})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_EQ(o.RadioGroup2->checkedId(), 0);
    EXPECT_EQ(o.RadioGroup2->button(1)->text(), "3DS");
    EXPECT_FALSE(fs::exists(home.UserFile())); // reading creates nothing
    EXPECT_FALSE(fs::exists(home.ClassesFile()));
}

TEST(OptionsPage, DebugValueOfAnyTypeShowsTheSixDebugControls)
{
    XdgHome home;
    {
        TRegistry reg = OptionsKey();
        // A string named "debug" in lower case is still expected to turn the debug option on.
        reg.WriteString("debug", "whatever");
    }
    Window win;
    win.w.FormCreate({});
    EXPECT_TRUE(win.UnpackerTab());
    EXPECT_TRUE(win.Button3());
    // The four actions together with the tab and Button3 make the six debug controls.
    EXPECT_EQ(win.ItemsShown(), 4);
    EXPECT_TRUE(win.w.frontend().Option(OptionId::Debug));
}

TEST(OptionsPage, KeyWithoutDebugHidesTheUnpackerAndDebugItems)
{
    XdgHome home;
    // The returned object is dropped; only the empty key it creates matters here.
    OptionsKey();
    Window win;
    win.w.FormCreate({});
    EXPECT_FALSE(win.UnpackerTab());
    EXPECT_FALSE(win.Button3());
    EXPECT_EQ(win.ItemsShown(), 0);
    EXPECT_FALSE(win.w.frontend().Option(OptionId::Debug));
}

TEST(OptionsPage, OptionsSurviveARestartAndDebugIsNeverWritten)
{
    XdgHome home;
    {
        Window win;
        win.w.FormCreate({});
        auto& o = win.Options();
        o.CheckBox4->setChecked(true);
        o.CheckBox6->setChecked(true);
        o.CheckBox7->setChecked(true);
        TOptionsPage::SetItemIndex(o.RadioGroup1, 1);
        TOptionsPage::SetItemIndex(o.RadioGroup2, 1); // not stored
        o.ScrollBar1->setValue(57);
        EXPECT_EQ(o.Label1->text(), "0.57");
        // Closing the window is what writes the user file that is read below.
        win.w.close();
    }
    const std::string text = ReadText(home.UserFile());
    EXPECT_EQ(text.find("Debug"), std::string::npos);
    for (const char* name : {"AssignFiles", "OggQuality", "ConvertFormat", "LoadTextures", "WriteOBJ", "ClearPrevious",
                             "Legacy3DS", "Legacy3DSTextures"})
        EXPECT_NE(text.find(std::string("\"") + name + "\"=dword:"), std::string::npos) << name;
    // The order of writing.
    EXPECT_LT(text.find("AssignFiles"), text.find("OggQuality"));
    EXPECT_LT(text.find("OggQuality"), text.find("ConvertFormat"));
    EXPECT_LT(text.find("ClearPrevious"), text.find("Legacy3DSTextures"));

    {
        TRegistry reg = OptionsKey();
        reg.WriteInteger("Debug", 0); // mere presence
    }
    Window win;
    win.w.FormCreate({});
    auto& o = win.Options();
    EXPECT_TRUE(o.CheckBox4->isChecked());
    EXPECT_FALSE(o.CheckBox5->isChecked());
    EXPECT_TRUE(o.CheckBox6->isChecked());
    EXPECT_FALSE(o.CheckBox14->isChecked());
    EXPECT_TRUE(o.CheckBox7->isChecked());
    EXPECT_EQ(o.RadioGroup1->checkedId(), 1);
    // RadioGroup2 is back at 0 because its choice was never stored.
    EXPECT_EQ(o.RadioGroup2->checkedId(), 0);
    EXPECT_EQ(o.ScrollBar1->value(), 57);
    EXPECT_EQ(o.Label1->text(), "0.57");
    EXPECT_EQ(win.w.frontend().Option(OptionId::OggQuality), 57);
    EXPECT_EQ(win.w.frontend().Option(OptionId::ConvertFormat), 1);
    // An integer Debug of 0 still shows the actions, so presence alone is tested.
    EXPECT_EQ(win.ItemsShown(), 4);
    win.w.close();
    TRegistry reg = OptionsKey();
    EXPECT_TRUE(reg.ValueExists("Debug")); // never removed either
}

TEST(OptionsPage, StoredValuesOutOfRangeAreHeld)
{
    XdgHome home;
    {
        TRegistry reg = OptionsKey();
        reg.WriteInteger("OggQuality", 1234);
        reg.WriteInteger("ConvertFormat", 5);
    }
    {
        Window win;
        win.w.FormCreate({});
        // 1234 is expected to land on the bar's maximum of 1000, shown as "10.00".
        EXPECT_EQ(win.Options().ScrollBar1->value(), 1000);
        EXPECT_EQ(win.Options().Label1->text(), "10.00");
        // A stored 5 selects button 1.
        EXPECT_EQ(win.Options().RadioGroup1->checkedId(), 1);
    }
    {
        TRegistry reg = OptionsKey();
        reg.WriteInteger("OggQuality", 250);
        reg.WriteInteger("ConvertFormat", -3);
    }
    Window win;
    win.w.FormCreate({});
    EXPECT_EQ(win.Options().Label1->text(), "2.50");
    // A stored −3 leaves no button checked (−1), the option reads −1, and the close stores −1.
    EXPECT_EQ(win.Options().RadioGroup1->checkedId(), -1);
    EXPECT_EQ(win.w.frontend().Option(OptionId::ConvertFormat), -1);
    win.w.close();
    EXPECT_EQ(OptionsKey().ReadInteger("ConvertFormat"), -1);
}

TEST(OptionsPage, QualityLabelHasTwoSignificantDigitsAndTwoDecimals)
{
    // Position / 100 is rounded to two significant digits and shown with two decimals: 123 gives
    // 1.23, then 1.2 and "1.20"; 999 gives 9.99, which rounds to 10 and "10.00".
    const std::pair<int, const char*> cases[] = {{100, "1.00"}, {57, "0.57"}, {5, "0.05"},    {0, "0.00"},
                                                 {123, "1.20"}, {155, "1.60"}, {999, "10.00"}, {1000, "10.00"},
                                                 {994, "9.90"}, {10, "0.10"},  {250, "2.50"}};
    for (auto [pos, text] : cases)
        EXPECT_EQ(OggQualityText(pos), text) << pos;
}

// Clicks on the quality bar as the user makes them: in the trough on either side of the thumb, and on the arrows.
TEST(OptionsPage, QualityBarTroughAndArrowsMoveByOne)
{
    XdgHome home;
    Window win;
    win.w.FormCreate({});
    win.w.show();
    // The page is made current and the window exposed so the style returns real geometry for the
    // bar.
    win.w.PageControl1->setCurrentWidget(win.w.TabSheet4);
    QScrollBar* bar = win.Options().ScrollBar1;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win.w));
    // Builds the same style option the bar paints from, so subControlRect reports where each part
    // actually is.
    auto part = [bar](QStyle::SubControl sc) {
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, bar);
    };
    auto click = [&](QPoint at) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        return bar->value();
    };
    const QRect thumb = part(QStyle::SC_ScrollBarSlider);
    // A trough click is expected to move by 1, not by a page step.
    EXPECT_EQ(click(QPoint(thumb.right() + 40, thumb.center().y())), 101); // trough after the thumb
    // The thumb's rectangle is taken again because the last click moved it.
    EXPECT_EQ(click(QPoint(part(QStyle::SC_ScrollBarSlider).left() - 4, thumb.center().y())), 100);
    EXPECT_EQ(click(part(QStyle::SC_ScrollBarAddLine).center()), 101);
    EXPECT_EQ(click(part(QStyle::SC_ScrollBarSubLine).center()), 100);
    EXPECT_EQ(win.Options().Label1->text(), "1.00");
    win.w.close();
    // The final value of 100 is what the close stores.
    EXPECT_EQ(OptionsKey().ReadInteger("OggQuality"), 100);
}

TEST(OptionsPage, ValueThatCannotBeReadOrAppliedIsSkippedAndTheRestIsRead)
{
    XdgHome home;
    {
        TRegistry reg = OptionsKey();
        // Two of these values have the wrong type (a string and binary data), and the other three
        // are readable.
        reg.WriteString("LoadTextures", "yes");
        reg.WriteInteger("WriteOBJ", 1);
        reg.WriteBool("AssignFiles", true);
        reg.WriteBinaryData("OggQuality", {0x2c, 1, 0, 0});
        reg.WriteInteger("Legacy3DS", 1);
    }
    // With a folder where ClassesFile should be, writing the association triggered by AssignFiles
    // fails, giving the middle error; the three errors come in the order the values are read.
    fs::create_directories(home.ClassesFile()); // the association cannot be written
    Window win;
    win.w.FormCreate({});
    const auto& errors = win.dialogs.errors;
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Invalid data type for 'LoadTextures'");
    EXPECT_NE(errors[1].find("HKEY_CLASSES_ROOT.reg"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2], "Invalid data type for 'OggQuality'");
    auto& o = win.Options();
    // The skipped LoadTextures leaves CheckBox4 at its default, and the bar stays at 100 for the
    // binary OggQuality.
    EXPECT_FALSE(o.CheckBox4->isChecked());
    EXPECT_TRUE(o.CheckBox5->isChecked());
    EXPECT_TRUE(o.CheckBox2->isChecked());
    EXPECT_EQ(o.ScrollBar1->value(), 100);
    EXPECT_TRUE(o.CheckBox14->isChecked());
    // The close stores what was read; a value of another type gives way to its control's.
    win.w.close();
    TRegistry reg = OptionsKey();
    // A value of the wrong type is replaced on close by its control's value as an integer.
    EXPECT_EQ(reg.ReadInteger("LoadTextures"), 0);
    EXPECT_EQ(reg.ReadInteger("WriteOBJ"), 1);
    EXPECT_EQ(reg.ReadInteger("AssignFiles"), 1);
    EXPECT_EQ(reg.ReadInteger("OggQuality"), 100);
    EXPECT_EQ(reg.ReadInteger("Legacy3DS"), 1);
}

TEST(OptionsPage, StoredAssignFilesRegistersTheTypesAtStart)
{
    XdgHome home;
    {
        TRegistry reg = OptionsKey();
        reg.WriteBool("AssignFiles", true);
    }
    Window win;
    win.w.FormCreate({});
    EXPECT_TRUE(win.Options().CheckBox2->isChecked());
    TRegistry classes(TRootKey::ClassesRoot);
    ASSERT_TRUE(classes.OpenKey("\\GameDataFile\\shell\\Tarvesh Mox\\command", false));
    const std::string exe = (RunningProgramFolder() / "TarveshMox").string();
    // The command is expected to quote the program path and pass the file as "%1".
    EXPECT_EQ(classes.ReadString(""), "\"" + exe + "\" \"%1\"");
    EXPECT_TRUE(fs::exists(home.Data() / "applications" / "tarveshmox.desktop"));
    EXPECT_TRUE(fs::exists(home.Data() / "mime" / "packages" / "tarveshmox.xml"));
}

TEST(OptionsPage, ClickingTheBoxRegistersAndUnclickingRemoves)
{
    XdgHome home;
    Window win;
    win.w.FormCreate({});
    win.w.PageControl1->setCurrentWidget(win.w.TabSheet4);
    win.w.show();
    QCheckBox* box = win.Options().CheckBox2;
    // Clicking at x 8, half height, hits the check box's indicator.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(fs::exists(home.Data() / "applications" / "tarveshmox.desktop"));
    EXPECT_TRUE(TRegistry(TRootKey::ClassesRoot).KeyExists("\\.sb0"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_FALSE(box->isChecked());
    EXPECT_FALSE(fs::exists(home.Data() / "applications" / "tarveshmox.desktop"));
    EXPECT_FALSE(fs::exists(home.Data() / "mime" / "packages" / "tarveshmox.xml"));
    TRegistry classes(TRootKey::ClassesRoot);
    // Unchecking removes both the extension key and the file type key.
    EXPECT_FALSE(classes.KeyExists("\\.sb0"));
    EXPECT_FALSE(classes.KeyExists("\\GameDataFile"));
    EXPECT_TRUE(win.dialogs.errors.empty());
}

TEST(OptionsPage, AssociationThatCannotBeWrittenEndsInTheErrorBox)
{
    XdgHome home;
    fs::create_directories(home.Config());
    // A plain file sits where a folder named tarveshmox is expected, so writing beneath it fails.
    std::ofstream(home.Config() / "tarveshmox") << "a file where the folder should be";
    Window win;
    win.w.FormCreate({});
    win.w.PageControl1->setCurrentWidget(win.w.TabSheet4);
    win.w.show();
    QCheckBox* box = win.Options().CheckBox2;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_EQ(win.dialogs.errors.size(), 1u);
    EXPECT_NE(win.dialogs.errors[0].find("tarveshmox"), std::string::npos) << win.dialogs.errors[0];
    EXPECT_TRUE(win.w.isVisible());
    // Closing cannot store the options either: the error is shown and the window still closes.
    win.w.close();
    // The close adds the second error and the window still hides.
    EXPECT_EQ(win.dialogs.errors.size(), 2u);
    EXPECT_FALSE(win.w.isVisible());
}
