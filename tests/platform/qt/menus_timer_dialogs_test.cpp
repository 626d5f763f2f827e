// The popup menu, the timer, the dialog objects, the clipboard, and the
// desktop seam's message boxes, file dialog, process start and end.
#include <gtest/gtest.h>

#include <ostream>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/rtl.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/menus.h"
#include "platform/qt/qt_internal.h"
#include "platform/system_seam.h"
#include "platform/timer.h"
#include "platform_test_util.h"
#include "support/recording_seam.h"

namespace tessaline {
namespace {

using testing::kGbkChinese;
using testing::ScopedSeam;
using testing::Utf8;
using testing::WaitUntil;

// ---- popup menu --------------------------------------------------------------

class MenuTest : public ::testing::Test {
 protected:
  // Declared ahead of form and menu, so it is built before them and, members being destroyed in
  // reverse order, still exists while they go away.
  ScopedSeam seam;
  TForm form;
  TPopupMenu menu{&form};
};

// Runs one item through Click and another through its Qt action; both routes must reach the same
// OnClick with the item itself as sender.
TEST_F(MenuTest, ItemsRunTheirOnClickFromClickAndFromTheMenu) {
  std::vector<std::string> clicked;
  TMenuItem* undo = menu.Add("N6", "\xB3\xB7\xCF\xFA(&U)");  // 撤销(&U)
  // A caption of "-" makes a separator. It still takes a place: Count is 3 and the action at index
  // 1 is the separator.
  menu.Add("N99", "-");
  TMenuItem* cut = menu.Add("N1", "Cu&t");
  for (TMenuItem* item : {undo, cut}) {
    // item is captured by value because the loop variable is gone when the handler runs. clicked
    // is a local of the test while the menu lives in the fixture, so no item may be clicked after
    // the test body ends.
    item->OnClick = [&clicked, item](TObject* sender) {
      EXPECT_EQ(sender, item);
      clicked.push_back(item->Name());
    };
  }
  EXPECT_EQ(menu.Count(), 3);
  EXPECT_EQ(menu.Item(0), undo);
  undo->Click();

  QList<QAction*> actions;
  // The QMenu is reached as a direct child of the form's widget. If none is there, actions stays
  // empty and the size assertion below stops the test before it is indexed.
  for (QObject* child : form.Handle()->widget->children()) {
    if (auto* m = qobject_cast<QMenu*>(child)) actions = m->actions();
  }
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), Utf8("撤销(&U)"));
  EXPECT_TRUE(actions[1]->isSeparator());
  // Triggering the QAction takes the route of a user's choice in the open menu. With the direct
  // Click on undo before it, the recorded names are N6, then N1.
  actions[2]->trigger();
  EXPECT_EQ(clicked, (std::vector<std::string>{"N6", "N1"}));
}

TEST_F(MenuTest, AFailingItemIsReported) {
  TMenuItem* item = menu.Add("N12", "x");
  // The exception has to be caught inside Click and handed to the seam as text; code 103 gives
  // "File not open". Letting it out would fail the next expectation.
  item->OnClick = [](TObject*) { throw EInOutError(103); };
  EXPECT_NO_THROW(item->Click());
  ASSERT_EQ(seam->errorReports.size(), 1u);
  EXPECT_EQ(seam->errorReports[0], "File not open");
}

TEST_F(MenuTest, PopupReturnsAtOnceAndRemembersThePoint) {
  menu.Add("N1", "a");
  form.Show();
  // Popup must not run a loop of its own until the menu closes: nothing here would close it, and
  // the checks that follow need the menu still open.
  menu.Popup(120, 240);
  EXPECT_EQ(menu.LastPopupPoint(), (TPoint{120, 240}));
  EXPECT_TRUE(menu.IsOpen());
  menu.CloseMenu();
  EXPECT_FALSE(menu.IsOpen());
}

TEST(MouseCursor, PosIsTheCursorsScreenPoint) {
  QCursor::setPos(31, 47);
  TPoint p = MouseCursorPos();
  // Compared with what Qt reports rather than with 31 and 47, so the test also holds on a platform
  // that does not move the cursor.
  EXPECT_EQ(p, (TPoint{QCursor::pos().x(), QCursor::pos().y()}));
}

// ---- timer -------------------------------------------------------------------

TEST(Timer, TicksWhileEnabledAndNotAfter) {
  ScopedSeam seam;
  TTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  // A new timer starts enabled, so it is switched off before the handler is attached; the first
  // part of the test needs a timer that is set up but not running.
  timer.SetEnabled(false);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  // Changing the interval must not switch a disabled timer on, which the two expectations after it
  // check.
  timer.SetInterval(5);
  EXPECT_EQ(timer.Interval(), 5);
  EXPECT_FALSE(timer.Enabled());
  // Disabled: no tick while the loop runs well past the interval.
  WaitUntil([] { return false; }, 100);
  // The 100 ms of event loop would have held about twenty ticks of 5 ms, so a count of zero is not
  // just a matter of waiting too briefly.
  EXPECT_EQ(ticks, 0);

  timer.SetEnabled(true);
  // Waiting for two ticks, not one, shows that the timer repeats. The wait gives up after
  // WaitUntil's default of 5000 ms.
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 2; }));
  timer.SetEnabled(false);
  // Taken after the timer is off, so any tick delivered during the next 100 ms would make the two
  // counts differ.
  const int seen = ticks;
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(ticks, seen);
}

TEST(Timer, AHandlerThatSwitchesItsTimerOffGetsNoFurtherTick) {
  ScopedSeam seam;
  TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    ++ticks;
    // Must come before the throw, or it would not run at all. The exception then leaves the
    // handler with the timer already off, and reporting it must not start the timer again.
    timer.SetEnabled(false);
    throw EInOutError(2);
  };
  timer.SetInterval(5);
  ASSERT_TRUE(WaitUntil([&] { return ticks == 1; }));
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(ticks, 1);
  // Exactly one report: the exception of the single tick reached the seam instead of escaping
  // through Qt's event loop.
  EXPECT_EQ(seam->errorReports, (std::vector<std::string>{"File not found"}));
}

// ---- dialog objects and helpers through the seam ------------------------------

TEST(Dialogs, OpenAndSaveDialogsPassTheirSettingsAndTakeTheAnswer) {
  ScopedSeam seam;
  TForm form;
  TSaveDialog save(&form);
  save.Filter = "\xCE\xC4\xB1\xBE|*.txt|SQL|*.sql";
  save.FilterIndex = 1;
  save.DefaultExt = "txt";
  save.FileName = "upd";
  // Answers are used in the order queued: the first Execute is confirmed, the second cancelled.
  // The cancelled answer carries a different name and index, so copying it by mistake would show
  // in the checks after the second call.
  seam->fileDialogAnswers.push_back({true, "/tmp/upd.sql", 2});
  seam->fileDialogAnswers.push_back({false, "", 1});
  ASSERT_TRUE(save.Execute());
  ASSERT_EQ(seam->fileDialogs.size(), 1u);
  // The record holds the settings as they were sent, so fileName is still "upd" although the
  // dialog object already has the answer. Don't use r after the next Execute, which adds a record
  // and may move the stored ones.
  const FileDialogRequest& r = seam->fileDialogs[0];
  EXPECT_EQ(r.kind, FileDialogRequest::Kind::Save);
  EXPECT_EQ(r.owner, &form);
  EXPECT_EQ(r.filter, save.Filter);
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_EQ(r.defaultExt, "txt");
  EXPECT_EQ(r.fileName, "upd");
  EXPECT_EQ(save.FileName, "/tmp/upd.sql");
  EXPECT_EQ(save.FilterIndex, 2);

  // Cancelled: nothing changes.
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FileName, "/tmp/upd.sql");
  EXPECT_EQ(save.FilterIndex, 2);

  TOpenDialog open(&form);
  // No answer is queued for this call, so its result is ignored and just the kind of the recorded
  // request is checked.
  open.Execute();
  EXPECT_EQ(seam->fileDialogs.back().kind, FileDialogRequest::Kind::Open);
}

TEST(Dialogs, FontDialogChangesTheFontOnlyWhenConfirmed) {
  ScopedSeam seam;
  TFontDialog dialog;
  dialog.Font.Name = "Tahoma";
  dialog.Font.Height = 11;
  const TFont initial = dialog.Font;
  // With no answer queued the recording seam acts as if the user had cancelled, and the font must
  // stay as it was.
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.Font, initial);
  TFont answer;
  answer.Height = 20;
  seam->fontDialogAnswers.push_back(answer);
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Font.Height, 20);
  // Both calls offered the initial font: the first because it was set, the second because the
  // cancelled call had not changed it.
  EXPECT_EQ(seam->fontDialogs, (std::vector<TFont>{initial, initial}));
}

TEST(Dialogs, MessageBoxAndShowMessageGoThroughTheSeam) {
  ScopedSeam seam;
  TForm form;
  EXPECT_EQ(MessageBox(&form, kGbkChinese, "\xD7\xA2\xD2\xE2", MB_OK | MB_ICONWARNING), IDOK);
  ShowMessage("done");
  // Still one after ShowMessage: the seam keeps plain messages in a list of their own, checked at
  // the end.
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(seam->messageBoxes[0].owner, &form);
  EXPECT_EQ(seam->messageBoxes[0].text, kGbkChinese);
  EXPECT_EQ(seam->messageBoxes[0].caption, "\xD7\xA2\xD2\xE2");
  EXPECT_EQ(seam->messageBoxes[0].flags, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(seam->messages, (std::vector<std::string>{"done"}));
}

TEST(Clipboard, PlainTextRoundTripInTheCodePage) {
  // Beyond ordinary text this covers a CR LF pair, which must not become a single line end, and
  // the bytes 81 FF, which are no valid GBK character and must still come back unchanged.
  for (const std::string& text : {kGbkChinese, std::string("a\r\nb"), std::string("\x81\xFF")}) {
    ClipboardSetText(text);
    EXPECT_EQ(ClipboardText(), text);
  }
  ClipboardSetText(kGbkChinese);
  // Other programs read the clipboard as Unicode, so Qt must see the decoded characters and not
  // the GBK bytes.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), Utf8("中文"));
}

// ---- the desktop seam ----------------------------------------------------------

// Runs `check` on the first top-level widget of type T once it shows, then
// closes it with `finish`; a watchdog closes any box left open.
template <class T>
void WhenShown(const std::function<void(T*)>& check, const std::function<void(T*)>& finish) {
  // WhenShown returns at once, so call it before the call that opens the dialog: that call blocks,
  // and the poll then fires inside its event loop. The timer and the shared clock live on the heap
  // because they outlast this function.
  auto* poll = new QTimer(qApp);
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, check, finish, started] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* t = qobject_cast<T*>(w); t != nullptr && t->isVisible()) {
        // Stopped before check and finish, so that a nested event loop in either cannot start them
        // a second time. The timer is deleted later because its own signal is still being
        // delivered.
        poll->stop();
        poll->deleteLater();
        check(t);
        // Runs even when an ASSERT in check has failed, since that returns from check alone. The
        // dialog is therefore still closed and the blocked caller goes on.
        finish(t);
        return;
      }
    }
    // The ten seconds count from the WhenShown call, not from the opening of the dialog.
    if (started->elapsed() > 10000) {
      poll->stop();
      poll->deleteLater();
      ADD_FAILURE() << "the dialog did not show";
    }
  });
  poll->start(10);
}

// One message box to show. owned decides both the owner passed in the request and the parent and
// modality expected; icon is what Qt should show for flags.
struct BoxCase {
  const char* name;
  bool owned;
  unsigned flags;
  QMessageBox::Icon icon;
};
// Found by GoogleTest through its argument type; a failing case is then printed by name instead of
// as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class DesktopMessageBox : public ::testing::TestWithParam<BoxCase> {};

// The poll is armed first, then MessageBox blocks; the poll finds the box inside that call, checks
// it and clicks OK, which lets the call return.
TEST_P(DesktopMessageBox, ShowsTextTitleIconAndBlocksOnlyWithAnOwner) {
  auto seam = MakeDesktopSeam();
  TForm form;
  form.Show();
  const BoxCase& c = GetParam();
  bool checked = false;
  WhenShown<QMessageBox>(
      [&](QMessageBox* box) {
        checked = true;
        EXPECT_EQ(box->windowTitle(), Utf8("注意"));
        EXPECT_EQ(box->text(), Utf8("中文<b>"));
        // Plain text format keeps the "<b>" at the end of the text visible as typed instead of
        // being taken as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), c.icon);
        if (c.owned) {
          EXPECT_EQ(box->parentWidget(), form.Handle()->widget);
          EXPECT_EQ(QApplication::activeModalWidget(), box);
        } else {
          // A box without owner leaves the other windows usable.
          EXPECT_EQ(box->parentWidget(), nullptr);
          EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
      },
      [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
  MessageBoxRequest request;
  request.owner = c.owned ? &form : nullptr;
  request.text = kGbkChinese + "<b>";
  request.caption = "\xD7\xA2\xD2\xE2";  // 注意
  request.flags = c.flags;
  // Returns once the click has answered the box. That holds for the unowned box too, although it
  // is not modal to the other windows.
  EXPECT_EQ(seam->MessageBox(request), IDOK);
  // Guards against a pass without checks: the expectations inside the callback count for nothing
  // if it never ran.
  EXPECT_TRUE(checked);
}

// The last argument names each instance after its case. GoogleTest accepts just letters, digits
// and underscores there and needs the names to differ.
INSTANTIATE_TEST_SUITE_P(
    Boxes, DesktopMessageBox,
    ::testing::Values(BoxCase{"OwnedWarning", true, MB_OK | MB_ICONWARNING, QMessageBox::Warning},
                      BoxCase{"OwnedInformation", true, MB_OK | MB_ICONINFORMATION, QMessageBox::Information},
                      BoxCase{"OwnedError", true, MB_OK | MB_ICONERROR, QMessageBox::Critical},
                      BoxCase{"UnownedInformation", false, MB_OK | MB_ICONINFORMATION,
                              QMessageBox::Information},
                      BoxCase{"UnownedPlain", false, MB_OK, QMessageBox::NoIcon}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// The question box: 是, 否 and 取消 in that order, 是 the default (Enter),
// Esc and the box's own close answering 取消.
struct QuestionCase {
  const char* name;
  // Passed to WhenShown as finish, so it runs after the checks, with the box still open and
  // MessageBox waiting.
  std::function<void(QMessageBox*)> act;
  int answer;
};
void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class DesktopQuestionBox : public ::testing::TestWithParam<QuestionCase> {};

// Compares the whole caption, so a mnemonic or added space would miss. Gives null when no button
// matches; the tests check each expected button before a case clicks it.
QAbstractButton* ButtonWithText(QMessageBox* box, const char* utf8) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == Utf8(utf8)) return button;
  }
  return nullptr;
}

void PressKey(QWidget* widget, int key) {
  // A real key goes to the focused widget; the box itself stands in when nothing has the focus. A
  // key that a focused button does not take is passed by Qt up to its parents, which is how Esc
  // reaches the box.
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : widget;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  // Delivered synchronously, so the effect on the box can be checked as soon as PressKey returns.
  QApplication::sendEvent(target, &press);
}

TEST_P(DesktopQuestionBox, AnswersTheButtonChosen) {
  auto seam = MakeDesktopSeam();
  TForm form;
  form.Show();
  bool checked = false;
  WhenShown<QMessageBox>(
      [&](QMessageBox* box) {
        checked = true;
        EXPECT_EQ(box->windowTitle(), Utf8("Tessalinev8.0"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->parentWidget(), form.Handle()->widget);
        QStringList texts;
        for (QAbstractButton* button : box->buttons()) texts << button->text();
        EXPECT_EQ(texts.size(), 3);
        for (const char* text : {"是", "否", "取消"}) EXPECT_NE(ButtonWithText(box, text), nullptr) << text;
        // defaultButton returns a QPushButton pointer; the cast gives both sides the same type for
        // the comparison.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), ButtonWithText(box, "是"));
        EXPECT_EQ(box->escapeButton(), ButtonWithText(box, "取消"));
      },
      GetParam().act);
  MessageBoxRequest request;
  request.owner = &form;
  request.text = "?";
  request.caption = "Tessalinev8.0";
  request.flags = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1;
  EXPECT_EQ(seam->MessageBox(request), GetParam().answer);
  EXPECT_TRUE(checked);
}

// The three clicks test the mapping from button to result; Enter, Esc and the close test what the
// box answers when no button is clicked.
INSTANTIATE_TEST_SUITE_P(
    Answers, DesktopQuestionBox,
    ::testing::Values(
        QuestionCase{"Yes", [](QMessageBox* box) { ButtonWithText(box, "是")->click(); }, IDYES},
        QuestionCase{"No", [](QMessageBox* box) { ButtonWithText(box, "否")->click(); }, IDNO},
        QuestionCase{"Cancel", [](QMessageBox* box) { ButtonWithText(box, "取消")->click(); }, IDCANCEL},
        QuestionCase{"Enter", [](QMessageBox* box) { PressKey(box, Qt::Key_Return); }, IDYES},
        QuestionCase{"Escape", [](QMessageBox* box) { PressKey(box, Qt::Key_Escape); }, IDCANCEL},
        QuestionCase{"ClosedByItsTitleBar", [](QMessageBox* box) { box->close(); }, IDCANCEL}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

// A box of 是 and 否 with 否 the default: Enter answers 否; as on Windows,
// neither Esc nor the title bar's close answers it (a slip of a key must not
// choose for the user, e.g. throw away a recovered document): the box stays
// until a button is chosen.
class DesktopYesNoBox : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(DesktopYesNoBox, AnswersTheButtonChosenAndNoByDefault) {
  auto seam = MakeDesktopSeam();
  TForm form;
  form.Show();
  bool checked = false;
  WhenShown<QMessageBox>(
      [&](QMessageBox* box) {
        checked = true;
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        QStringList texts;
        for (QAbstractButton* button : box->buttons()) texts << button->text();
        EXPECT_EQ(texts.size(), 2);
        for (const char* text : {"是", "否"}) EXPECT_NE(ButtonWithText(box, text), nullptr) << text;
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), ButtonWithText(box, "否"));
        // No button stands in for Esc. The Escape and ClosedByItsTitleBar cases check the
        // behaviour that goes with it.
        EXPECT_EQ(box->escapeButton(), nullptr);
      },
      GetParam().act);
  MessageBoxRequest request;
  request.owner = &form;
  request.text = "?";
  request.caption = "?";
  // MB_DEFBUTTON2 makes the second button, 否, the default, so the Enter case expects IDNO where
  // the question box gave IDYES.
  request.flags = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
  EXPECT_EQ(seam->MessageBox(request), GetParam().answer);
  EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DesktopYesNoBox,
    ::testing::Values(QuestionCase{"Yes", [](QMessageBox* box) { ButtonWithText(box, "是")->click(); }, IDYES},
                      QuestionCase{"No", [](QMessageBox* box) { ButtonWithText(box, "否")->click(); }, IDNO},
                      QuestionCase{"Enter", [](QMessageBox* box) { PressKey(box, Qt::Key_Return); }, IDNO},
                      // The box is still there after Esc or a close; 否 then answers it.
                      QuestionCase{"Escape",
                                   [](QMessageBox* box) {
                                     PressKey(box, Qt::Key_Escape);
                                     // This check carries the case: had Esc been taken as 否, the
                                     // result would be IDNO as well, and the final comparison
                                     // could not tell the difference.
                                     EXPECT_TRUE(box->isVisible());
                                     ButtonWithText(box, "否")->click();
                                   },
                                   IDNO},
                      QuestionCase{"ClosedByItsTitleBar",
                                   [](QMessageBox* box) {
                                     box->close();
                                     // As with Esc, the visible box, not the IDNO result, shows
                                     // that the close was refused.
                                     EXPECT_TRUE(box->isVisible());
                                     ButtonWithText(box, "否")->click();
                                   },
                                   IDNO}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

TEST(DesktopSeam, ErrorReportAndMessageCarryTheProgramsTitle) {
  auto seam = MakeDesktopSeam();
  std::vector<std::pair<QString, QMessageBox::Icon>> seen;
  // Joins title and text with a bar so that one comparison covers both, for example
  // "Tessaline|File not found".
  auto record = [&](QMessageBox* box) { seen.emplace_back(box->windowTitle() + "|" + box->text(), box->icon()); };
  auto ok = [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); };
  WhenShown<QMessageBox>(record, ok);
  seam->ShowErrorReport("File not found");
  // Armed anew because each WhenShown call serves a single box. It can't catch the first box,
  // which is closed by the time ShowErrorReport returns.
  WhenShown<QMessageBox>(record, ok);
  seam->ShowMessage(kGbkChinese);
  // Two entries with no waiting in between show that both calls block until their box is answered.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, Utf8("Tessaline|File not found"));
  EXPECT_EQ(seen[0].second, QMessageBox::Critical);
  EXPECT_EQ(seen[1].first, Utf8("Tessaline|中文"));
  EXPECT_EQ(seen[1].second, QMessageBox::NoIcon);
}

// One run of the file dialog; typed and expected are names relative to the test's temporary
// directory.
struct FileDialogCase {
  const char* name;
  FileDialogRequest::Kind kind;
  const char* typed;     // the name typed into the dialog
  bool existing;         // the typed file exists beforehand
  const char* expected;  // the name chosen
};
void PrintTo(const FileDialogCase& c, std::ostream* os) { *os << c.name; }

class DesktopFileDialog : public ::testing::TestWithParam<FileDialogCase> {};

TEST_P(DesktopFileDialog, FiltersDefaultExtensionAndTheChosenName) {
  const FileDialogCase& c = GetParam();
  auto seam = MakeDesktopSeam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Opening for writing is enough to create an empty file, which is closed at the end of this
  // block, before the dialog lists the directory.
  if (c.existing) {
    QFile f(dir.filePath(QString::fromUtf8(c.typed)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  FileDialogRequest request;
  request.kind = c.kind;
  // Descriptions and patterns alternate between bars, and semicolons separate patterns. The second
  // pair, "SQL" with "*.sql;*.SQL", is expected in Qt's form as "SQL (*.sql *.SQL)".
  request.filter = "\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE|*.txt|SQL|*.sql;*.SQL";  // 文本文件
  // Counted from 1, so 2 selects the SQL filter.
  request.filterIndex = 2;
  request.defaultExt = "sql";
  // File names cross the seam in the file system's encoding, unlike the filter texts, which are in
  // the code page. The directory part makes the dialog open in the temporary directory, where the
  // typed names are then resolved.
  request.fileName = QFile::encodeName(dir.filePath("start.sql")).toStdString();
  bool checked = false;
  WhenShown<QFileDialog>(
      [&](QFileDialog* dialog) {
        checked = true;
        // The test needs Qt's own dialog: a native one would have no name box among its child
        // widgets to type into.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->nameFilters(), (QStringList{Utf8("文本文件 (*.txt)"), Utf8("SQL (*.sql *.SQL)")}));
        EXPECT_EQ(dialog->selectedNameFilter(), Utf8("SQL (*.sql *.SQL)"));
        EXPECT_EQ(dialog->defaultSuffix(), Utf8("sql"));
        // AnyFile applies to opening too, so that the OpenMissing case can choose a file that does
        // not exist.
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
        // Moves from filter 2 to filter 1, so the index read back at the end shows the user's
        // choice and not the value sent.
        dialog->selectNameFilter(Utf8("文本文件 (*.txt)"));
        // Typed into the name box, as the user does.
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameBox, nullptr);
        nameBox->setText(QString::fromUtf8(c.typed));
      },
      // Should the dialog ask before replacing, the question would block here
      // and the test would fail on its watchdog.
      [](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
  std::string chosen;
  ASSERT_TRUE(seam->FileDialog(request, chosen));
  EXPECT_TRUE(checked);
  EXPECT_EQ(chosen, QFile::encodeName(dir.filePath(QString::fromUtf8(c.expected))).toStdString());
  // The request is also an output: the seam writes the chosen filter back, here changing 2 to 1.
  EXPECT_EQ(request.filterIndex, 1);
}

// "new" has no extension and gets the default one, giving "new.sql" even though the text filter is
// selected by then; "old.txt" has one and stays as typed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DesktopFileDialog,
    ::testing::Values(
        FileDialogCase{"OpenMissing", FileDialogRequest::Kind::Open, "missing.txt", false, "missing.txt"},
        FileDialogCase{"OpenChinese", FileDialogRequest::Kind::Open, "数据.sql", true, "数据.sql"},
        FileDialogCase{"SaveAddsExtension", FileDialogRequest::Kind::Save, "new", false, "new.sql"},
        FileDialogCase{"SaveReplacesWithoutAsking", FileDialogRequest::Kind::Save, "old.txt", true,
                       "old.txt"}),
    [](const ::testing::TestParamInfo<FileDialogCase>& info) { return std::string(info.param.name); });

TEST(DesktopSeam, CancelledFileDialogAnswersFalse) {
  auto seam = MakeDesktopSeam();
  FileDialogRequest request;
  WhenShown<QFileDialog>([](QFileDialog*) {}, [](QFileDialog* dialog) { dialog->reject(); });
  // Given a value beforehand so that a cancelled dialog that still writes its output is noticed.
  std::string chosen = "unchanged";
  EXPECT_FALSE(seam->FileDialog(request, chosen));
  EXPECT_EQ(chosen, "unchanged");
}

// A zombie keeps its entry under /proc until its parent has waited for it, so a missing entry
// means the process has ended and been reaped.
bool ProcessGone(pid_t pid) {
  struct stat st;
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0;
}

TEST(DesktopSeam, StartCommandRunsWithoutAShellAndLeavesNoZombie) {
  auto seam = MakeDesktopSeam();
  QTemporaryDir dir;
  const std::string out = dir.filePath("pid").toStdString();
  // The arguments reach the program as they are: no shell splits or expands them.
  seam->StartCommand({"sh", "-c", "echo $$ \"$0\" > \"$1\"", "a b*", out});
  std::string pidText;
  // The shell creates the file before echo writes to it, so the wait is for a non-empty first
  // line, not for the file. It is opened afresh on each try.
  ASSERT_TRUE(WaitUntil([&] {
    std::ifstream in(out);
    std::getline(in, pidText);
    return !pidText.empty();
  }));
  // The line looks like "1234 a b*": the number is read first, the blanks after it are skipped,
  // and the rest is taken whole because the argument contains a space itself.
  std::istringstream line(pidText);
  pid_t pid = 0;
  std::string arg0;
  line >> pid;
  std::getline(line >> std::ws, arg0);
  EXPECT_EQ(arg0, "a b*");
  ASSERT_GT(pid, 0);
  // Reaped: not even a zombie's entry stays.
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));

  // A program that can't be started and an empty command must both come back to the caller without
  // an exception.
  EXPECT_NO_FATAL_FAILURE(seam->StartCommand({"/nonexistent/program"}));
  EXPECT_NO_FATAL_FAILURE(seam->StartCommand({}));
}

TEST(DesktopSeamDeathTest, TerminateProcessEndsAtOnceWithTheCodeAndFlushesOutput) {
  // Forked without re-running the test, so the child writes where the parent reads.
  GTEST_FLAG_SET(death_test_style, "fast");
  QTemporaryDir dir;
  const std::string path = dir.filePath("out").toStdString();
  // The statement runs in a forked child, which must exit with code 7. The path was made before
  // the fork, so the parent can read the same file afterwards.
  EXPECT_EXIT(
      {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("written before the end", f);  // still in the stream's buffer
        MakeDesktopSeam()->TerminateProcess(7);
        std::fputs(" and never after", f);
      },
      ::testing::ExitedWithCode(7), "");
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Checks two things at once: missing text would mean the buffer was not flushed, and extra text
  // that TerminateProcess had returned.
  EXPECT_EQ(content, "written before the end");
}

}  // namespace
}  // namespace tessaline
