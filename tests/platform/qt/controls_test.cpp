// The controls: text in the code page, events, the combo box, fonts, focus.
#include <gtest/gtest.h>

#include <ostream>

#include <QBuffer>
#include <QByteArray>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QAccessible>

#include <functional>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/rtl.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/qt/qt_internal.h"
#include "platform_test_util.h"
#include "support/recording_seam.h"

namespace tessaline {
namespace {

using testing::kGbkChinese;
using testing::ScopedSeam;
using testing::Utf8;

// The seam and the shown form are made anew for a test and torn down after it. Controls are locals
// of the test body, so they are destroyed before the form they were given. A parameterised suite
// adds WithParamInterface to this class, because TestWithParam would bring in a second
// testing::Test base.
class ControlsTest : public ::testing::Test {
 protected:
  // The form is shown and its pending events are run before a test body starts, since focus, list
  // popups and screen coordinates depend on a window that is already up.
  void SetUp() override {
    form.SetClientSize(400, 450);
    form.Show();
    Application->ProcessAllMessages();
  }
  // Declared before the form, so it is built first and destroyed last: the form's whole life lies
  // inside the time in which error reports go to the seam.
  ScopedSeam seam;
  TForm form;
};

// ---- text through every control ---------------------------------------------

struct TextCase {
  // Becomes part of the test's name, so it has to be unique in the list and made of letters,
  // digits or underscores.
  const char* name;
  std::string bytes;
};
// GoogleTest finds this by argument lookup and prints the case's name with a failure, not the
// bytes, which may not be valid text.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// The later cases are bytes that a plain decode and encode could lose: 0x81 opens a two-byte
// character but ends the string, 0x7F cannot be the second byte of a pair, and 0xFF starts none.
// The markup case would change if a widget took it for rich text.
const std::vector<TextCase> kTexts = {
    {"Empty", ""},
    {"Ascii", "fileName.sql"},
    {"GbkChinese", kGbkChinese},
    {"GbkMixed", "\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE: a.txt"},  // 打开文件: a.txt
    {"EuroSign", "\x80"},
    {"LoneLeadByte", "ab\x81"},
    {"UndecodablePair", "\x81\x7F\xFF"},
    {"Markup", "<b>&amp;</b>"},
};

// A setter and getter pair that hides which control and which property it works on. The lambdas
// capture the test's controls by reference, so an Accessor must not outlive them.
struct Accessor {
  const char* name;
  std::function<void(const std::string&)> set;
  std::function<std::string()> get;
};

class TextRoundTrip : public ControlsTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextRoundTrip, EveryControlGivesBackTheBytesItGot) {
  TLabel label(&form, "Label1");
  TEdit edit(&form, "Edit1");
  TButton button(&form, "Button1");
  TComboBox drop(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  TComboBox list(&form, "ComboBox2", TComboBoxStyle::csDropDownList);
  const std::vector<Accessor> accessors = {
      {"label", [&](const std::string& s) { label.SetCaption(s); }, [&] { return label.Caption(); }},
      {"edit", [&](const std::string& s) { edit.SetText(s); }, [&] { return edit.Text(); }},
      {"button", [&](const std::string& s) { button.SetCaption(s); }, [&] { return button.Caption(); }},
      {"combo text", [&](const std::string& s) { drop.SetText(s); }, [&] { return drop.Text(); }},
      {"combo item",
       [&](const std::string& s) {
         // Emptied first so that the added string is item 0, the one the getter reads.
         drop.Clear();
         drop.AddItem(s);
       },
       [&] { return drop.Item(0); }},
      {"list choice",
       [&](const std::string& s) {
         // A drop-down list has no free text: SetText picks the item equal to the string, so the
         // string has to be in the list first. The "x" before it puts the match at index 1.
         list.SetItems({"x", s});
         list.SetText(s);
       },
       [&] { return list.Text(); }},
      {"form caption", [&](const std::string& s) { form.SetCaption(s); }, [&] { return form.Caption(); }},
  };
  for (const Accessor& a : accessors) {
    // The accessors share the controls and run in order; the "combo item" entry, for instance,
    // clears the box that "combo text" has just filled. Its own getter therefore has to read a
    // value before the next entry runs.
    a.set(GetParam().bytes);
    EXPECT_EQ(a.get(), GetParam().bytes) << a.name;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePage, TextRoundTrip, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

// The widgets show the characters, not the bytes: GBK 中文 is two Chinese
// characters on screen, and markup shows as typed.
TEST_F(ControlsTest, WidgetsShowTheDecodedCharacters) {
  TLabel label(&form, "Label1");
  TEdit edit(&form, "Edit1");
  label.SetCaption(kGbkChinese);
  edit.SetText(kGbkChinese);
  // The casts are unchecked, so they hold just as long as a TLabel is built on a QLabel and a
  // TEdit on a QLineEdit. A change of widget class has to be followed here.
  EXPECT_EQ(static_cast<QLabel*>(label.Handle()->widget)->text(), Utf8("中文"));
  EXPECT_EQ(static_cast<QLineEdit*>(edit.Handle()->widget)->text(), Utf8("中文"));
  // Set on the widget, past the control, as typing would do. Text() must then encode what the
  // widget holds now and cannot answer from a string remembered by SetText.
  static_cast<QLineEdit*>(edit.Handle()->widget)->setText(Utf8("打开"));
  EXPECT_EQ(edit.Text(), "\xB4\xF2\xBF\xAA");
  // A QLabel left at its default format guesses whether a text is rich text and would interpret
  // tags in a caption.
  EXPECT_EQ(static_cast<QLabel*>(label.Handle()->widget)->textFormat(), Qt::PlainText);
}

TEST_F(ControlsTest, EditHoldsLongTexts) {
  TEdit edit(&form, "Edit1");
  std::string longText(100000, 'x');
  edit.SetText(longText);
  EXPECT_EQ(edit.Text(), longText);
}

// A limit cuts what the user pastes and what the program sets; a cut paste
// raises OnMaxText once the paste is done. Without a limit a box holds any
// length (Qt's own default would be 32767).
TEST_F(ControlsTest, TheEditAndTheComboBoxsEditPartCutAtTheirLimit) {
  TEdit edit(&form, "Edit2");
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  // Gives the two controls one shape, so that the same steps run on both. The member onMaxText
  // points at the control's own event field, which lets the loop install a handler and take it
  // away again.
  struct Box {
    TControl* control;
    std::function<void(int)> setLimit;
    std::function<int()> limit;
    std::function<void(const std::string&)> setText;
    std::function<std::string()> text;
    std::function<void()> paste;
    TNotifyEvent* onMaxText;
  };
  const Box boxes[] = {
      {&edit, [&](int n) { edit.SetMaxLength(n); }, [&] { return edit.MaxLength(); },
       [&](const std::string& t) { edit.SetText(t); }, [&] { return edit.Text(); }, [&] { edit.PasteFromClipboard(); },
       &edit.OnMaxText},
      {&combo, [&](int n) { combo.SetMaxLength(n); }, [&] { return combo.MaxLength(); },
       [&](const std::string& t) { combo.SetText(t); }, [&] { return combo.Text(); },
       [&] { combo.PasteFromClipboard(); }, &combo.OnMaxText},
  };
  for (const Box& box : boxes) {
    // A limit of 0 means none, which the 70000 characters show by coming back whole. With a limit
    // of 10, the 13 characters set by the program are cut to the first 10.
    EXPECT_EQ(box.limit(), 0);
    box.setText(std::string(70000, 'x'));
    EXPECT_EQ(box.text().size(), 70000u);
    box.setLimit(10);
    EXPECT_EQ(box.limit(), 10);
    box.setText("0123456789abc");
    EXPECT_EQ(box.text(), "0123456789");
    // The handler captures these three locals of the loop body by reference, so it is removed
    // before the turn ends; left in place, it would refer to variables that are gone.
    int raised = 0;
    bool raisedDuringPaste = false;
    bool pasting = false;
    *box.onMaxText = [&](TObject* sender) {
      EXPECT_EQ(sender, box.control);
      raisedDuringPaste = raisedDuringPaste || pasting;
      ++raised;
    };
    // Starting from an empty box leaves room for exactly 10 of the 14 clipboard characters, so
    // "abcdefghij" stays.
    box.setText("");
    box.control->SetFocus();
    ClipboardSetText("abcdefghijklmn");
    // The flag is up just while the paste call runs. The event has to arrive later, from
    // ProcessAllMessages, so the handler sees the flag down and the count becomes 1 with
    // raisedDuringPaste still false.
    pasting = true;
    box.paste();
    pasting = false;
    Application->ProcessAllMessages();
    EXPECT_EQ(box.text(), "abcdefghij");
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(raisedDuringPaste);
    // A paste that fits says nothing.
    box.setText("");
    // Ten characters fill the limit exactly and nothing is cut, so the count stays at the 1 left
    // by the first paste.
    ClipboardSetText("0123456789");
    box.paste();
    Application->ProcessAllMessages();
    EXPECT_EQ(raised, 1);
    *box.onMaxText = nullptr;
  }
}

// ---- button ------------------------------------------------------------------

struct ClickCase {
  bool enabled;
  bool visible;
  // Expected runs of OnClick for one click. The test clicks in two ways, so 1 stands for two runs
  // and 0 for none.
  int clicks;
};
// The suite is instantiated without a name generator, so its tests are numbered; this text is what
// tells the states apart in a report.
void PrintTo(const ClickCase& c, std::ostream* os) {
  *os << (c.enabled ? "enabled" : "disabled") << (c.visible ? " visible" : " hidden");
}

class ButtonClick : public ControlsTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClick, RunsOnClickOnlyWhenTheUserCouldClick) {
  TButton button(&form, "Button1");
  int clicks = 0;
  TObject* sender = nullptr;
  button.OnClick = [&](TObject* s) {
    ++clicks;
    sender = s;
  };
  button.SetEnabled(GetParam().enabled);
  button.SetVisible(GetParam().visible);
  // The first click goes through the control, the second through the Qt widget. QPushButton's
  // click() does nothing on a disabled button but does not look at visibility, so for a hidden
  // button the widget's signal alone does not decide whether OnClick runs.
  button.Click();
  // A real mouse click goes the same way.
  static_cast<QPushButton*>(button.Handle()->widget)->click();
  EXPECT_EQ(clicks, 2 * GetParam().clicks);
  // The sender is stored by the handler, so it is still null in the states where no click gets
  // through.
  if (clicks > 0) {
    EXPECT_EQ(sender, &button);
  }
}

INSTANTIATE_TEST_SUITE_P(States, ButtonClick,
                         ::testing::Values(ClickCase{true, true, 1}, ClickCase{false, true, 0},
                                           ClickCase{true, false, 0}, ClickCase{false, false, 0}));

TEST_F(ControlsTest, EnabledIsTheControlsOwnFlag) {
  TButton button(&form, "Button1");
  EXPECT_TRUE(button.Enabled());
  button.SetEnabled(false);
  EXPECT_FALSE(button.Enabled());
  button.SetEnabled(true);
  EXPECT_TRUE(button.Enabled());
}

// ---- combo box ---------------------------------------------------------------

TEST_F(ControlsTest, DropDownRunsOnDropDownBeforeTheListShows) {
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  combo.SetBounds(0, 117, 100, 21);
  combo.SetItems({"", "1", "2"});
  // Holds the open state as seen from inside the handler. Its size also counts the calls: one
  // entry, false, means that the event ran once and while the list was still closed, so a handler
  // can fill the list before it shows.
  std::vector<bool> droppedDuringEvent;
  combo.OnDropDown = [&](TObject* sender) {
    EXPECT_EQ(sender, &combo);
    droppedDuringEvent.push_back(combo.DroppedDown());
  };
  EXPECT_FALSE(combo.DroppedDown());
  combo.DropDown();
  ASSERT_EQ(droppedDuringEvent.size(), 1u);
  EXPECT_FALSE(droppedDuringEvent[0]);
  EXPECT_TRUE(combo.DroppedDown());
  combo.CloseUp();
  EXPECT_FALSE(combo.DroppedDown());
}

TEST_F(ControlsTest, AFailingDropDownHandlerIsReportedAndTheListStillOpens) {
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  combo.SetItems({"1"});
  // The exception must stop at the handler: DropDown() returns normally, the message lands in the
  // seam's reports, and the opening of the list goes on as if the handler had returned.
  combo.OnDropDown = [](TObject*) { throw EConvertError("'a' is not a valid integer value"); };
  EXPECT_NO_THROW(combo.DropDown());
  EXPECT_TRUE(combo.DroppedDown());
  ASSERT_EQ(seam->errorReports.size(), 1u);
  EXPECT_EQ(seam->errorReports[0], "'a' is not a valid integer value");
  combo.CloseUp();
}

// The numbered list reads like the same list of strings, keeps the typed
// text, and turns back into a plain list when an item is added or it is cleared.
TEST_F(ControlsTest, NumberedItemsActLikeTheirStrings) {
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  // The list set next has a row 7 that reads "7" too, yet ItemIndex must stay -1: typed text that
  // equals an item does not select it.
  combo.SetText("7");
  // The argument is the highest number, not the count. Row 0 is empty and row n reads n, so
  // 20000000 gives 20000001 rows.
  combo.SetNumberedItems(20000000);
  EXPECT_EQ(combo.ItemCount(), 20000001);
  EXPECT_EQ(combo.Item(0), "");
  EXPECT_EQ(combo.Item(1), "1");
  EXPECT_EQ(combo.Item(20000000), "20000000");
  EXPECT_EQ(combo.Text(), "7");
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.DropDown();
  EXPECT_TRUE(combo.DroppedDown());
  combo.CloseUp();

  // Rows "", "1", "2" and "3" make four, so the added "x" becomes row 4 of five, and row 3 must
  // still read "3" after the change to a plain list.
  combo.SetNumberedItems(3);
  combo.AddItem("x");
  ASSERT_EQ(combo.ItemCount(), 5);
  EXPECT_EQ(combo.Item(3), "3");
  EXPECT_EQ(combo.Item(4), "x");
  combo.SetNumberedItems(2);
  combo.Clear();
  EXPECT_EQ(combo.ItemCount(), 0);
  EXPECT_EQ(combo.Text(), "");
}

TEST_F(ControlsTest, DropDownListShowsOnlyItsChoice) {
  TComboBox combo(&form, "ComboBox2", TComboBoxStyle::csDropDownList);
  EXPECT_EQ(combo.Style(), TComboBoxStyle::csDropDownList);
  const std::vector<std::string> items = {"", "\xC7\xB0\xC3\xE6", "\xBA\xF3\xC3\xE6"};  // "", 前面, 后面
  for (const std::string& item : items) combo.AddItem(item);
  EXPECT_EQ(combo.ItemCount(), 3);
  // QComboBox by default makes the first item current when an empty box receives one, which the
  // control has to prevent. Text() alone would not show it, because item 0 is the empty string and
  // reads like no choice.
  EXPECT_EQ(combo.ItemIndex(), -1) << "adding selects nothing";
  EXPECT_EQ(combo.Text(), "");

  combo.SetItemIndex(2);
  EXPECT_EQ(combo.Text(), items[2]);
  combo.SetText(items[1]);
  EXPECT_EQ(combo.ItemIndex(), 1);
  // A string that matches no item drops the choice made before, from index 1 to -1, and is not
  // kept as text.
  combo.SetText("not an item");
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
  combo.SetItemIndex(1);
  combo.SetItemIndex(-1);
  EXPECT_EQ(combo.Text(), "");
  // Looks at the widget too, since the control could report an empty text while the old choice was
  // still on screen.
  EXPECT_EQ(static_cast<QComboBox*>(combo.Handle()->widget)->currentText(), QString());
}

TEST_F(ControlsTest, EditableComboKeepsItsTextWhileTheListChanges) {
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  combo.SetText("3,5");
  combo.AddItem("");
  combo.AddItem("1");
  EXPECT_EQ(combo.Text(), "3,5");
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.SetItems({"", "1", "2", "3"});
  EXPECT_EQ(combo.Text(), "3,5");
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.ItemCount(), 4);
  // Choosing an item replaces the typed text with the item's, and index -1 then empties the box;
  // it does not bring back the "3,5" that was there before.
  combo.SetItemIndex(2);
  EXPECT_EQ(combo.Text(), "2");
  combo.SetItemIndex(-1);
  EXPECT_EQ(combo.Text(), "");
  combo.SetText("x");
  combo.Clear();
  EXPECT_EQ(combo.ItemCount(), 0);
  EXPECT_EQ(combo.Text(), "");
}

// Typing into the editable box is taken as typed: no completion from the list.
TEST_F(ControlsTest, EditableComboDoesNotCompleteTypedText) {
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  combo.SetItems({"", "12", "123"});
  // The key goes straight to the line edit inside the combo box, which inserts the text carried by
  // the event. An editable QComboBox has a completer by default, and with "12" in the list inline
  // completion would turn the typed "1" into "12".
  auto* line = static_cast<QComboBox*>(combo.Handle()->widget)->lineEdit();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
  QCoreApplication::sendEvent(line, &press);
  Application->ProcessAllMessages();
  EXPECT_EQ(combo.Text(), "1");
}

TEST_F(ControlsTest, SetItemsTakesALongListWhole) {
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  std::vector<std::string> items;
  // One empty string and 100000 numbers, so that the item at index i reads i, as in a numbered
  // list.
  items.reserve(100001);
  items.emplace_back();
  for (int i = 1; i <= 100000; ++i) items.push_back(std::to_string(i));
  combo.SetItems(items);
  ASSERT_EQ(combo.ItemCount(), 100001);
  EXPECT_EQ(combo.Item(0), "");
  EXPECT_EQ(combo.Item(100000), "100000");
  // The index just past the end gives an empty string, not an error. Item 0 is empty as well, so a
  // caller has to use ItemCount to tell whether a row exists.
  EXPECT_EQ(combo.Item(100001), "");
  combo.DropDown();
  EXPECT_TRUE(combo.DroppedDown());
  combo.CloseUp();
}

TEST_F(ControlsTest, ItemHeightIsKept) {
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  combo.SetItemHeight(13);
  EXPECT_EQ(combo.ItemHeight(), 13);
  combo.SetItemHeight(30);
  EXPECT_EQ(combo.ItemHeight(), 30);
}

// ---- labels --------------------------------------------------------------------

TEST_F(ControlsTest, LabelSizesItselfToItsTextFromItsPlace) {
  TLabel label(&form, "Label3");
  // Left and top are kept, but the width of 1330 must give way to the width of the text once a
  // caption is set.
  label.SetBounds(-288, 59, 1330, 12);
  label.SetCaption("-");
  const int narrow = label.Width();
  label.SetCaption(std::string(190, '-'));
  EXPECT_EQ(label.Left(), -288);
  EXPECT_EQ(label.Top(), 59);
  // The text grows from 1 to 190 dashes; asking for just 50 times the width leaves room for parts
  // of it that do not grow with the text, and for differences between fonts.
  EXPECT_GT(label.Width(), narrow * 50);
  EXPECT_NE(label.Width(), 1330);
  EXPECT_EQ(label.Width(), label.Handle()->widget->sizeHint().width());
}

TEST_F(ControlsTest, LabelMouseEventsReachTheirHandlers) {
  TLabel label(&form, "Label14");
  label.SetBounds(327, 233, 56, 13);
  label.SetCaption("Olvarin");
  std::vector<std::string> events;
  label.OnMouseMove = [&](TObject* sender, TShiftState shift, int x, int y) {
    EXPECT_EQ(sender, &label);
    events.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(shift));
  };
  label.OnMouseLeave = [&](TObject*) { events.push_back("leave"); };
  label.OnDblClick = [&](TObject*) { events.push_back("double"); };
  QWidget* w = label.Handle()->widget;
  QPointF at(3, 4);
  // The position is in the label's own coordinates. The events are sent, not posted, so their
  // handlers have run when sendEvent returns and the list can be compared without running the
  // event loop.
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::ShiftModifier);
  QCoreApplication::sendEvent(w, &move);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(w, &dbl);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &leave);
  EXPECT_EQ(events, (std::vector<std::string>{"move 3,4 1", "double", "leave"}));
  // A widget gets moves without a pressed button only when tracking is on. The event sent by hand
  // above goes round that rule, so the setting is checked on its own.
  EXPECT_TRUE(w->hasMouseTracking());

  label.SetCursor(TCursor::crHandPoint);
  EXPECT_EQ(label.Cursor(), TCursor::crHandPoint);
  EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
  label.SetCursor(TCursor::crDefault);
  // The default cursor is the absence of a cursor of the widget's own, so that the one of the
  // surrounding window shows through.
  EXPECT_FALSE(w->testAttribute(Qt::WA_SetCursor));
}

TEST_F(ControlsTest, EditDoubleClickAndReadOnly) {
  TEdit edit(&form, "fileName");
  int doubles = 0;
  edit.OnDblClick = [&](TObject*) { ++doubles; };
  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.ReadOnly());
  EXPECT_TRUE(static_cast<QLineEdit*>(edit.Handle()->widget)->isReadOnly());
  QWidget* w = edit.Handle()->widget;
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &dbl);
  // Being read-only blocks changes to the text, not the mouse events, so the double click still
  // reaches its handler.
  EXPECT_EQ(doubles, 1);
}

// ---- fonts -------------------------------------------------------------------

TEST_F(ControlsTest, ControlsWithoutAFontOfTheirOwnTakeTheForms) {
  TLabel plain(&form, "Label1");
  TLabel maroon(&form, "Label10");
  TFont own;
  own.Height = 12;
  own.Style = fsBold;
  own.Color = clMaroon;
  maroon.SetFont(own);
  TFont formFont;
  formFont.Height = 15;
  // Set after both controls exist, so the form has to pass its font on to controls already there,
  // and to skip the one that was given a font of its own.
  form.SetFont(formFont);

  EXPECT_EQ(plain.Font(), formFont);
  EXPECT_EQ(maroon.Font(), own);
  QWidget* p = plain.Handle()->widget;
  QWidget* m = maroon.Handle()->widget;
  // The height in a TFont arrives as the pixel size of the widget's font: 15 from the form, 12
  // from the label's own font.
  EXPECT_EQ(p->font().pixelSize(), 15);
  EXPECT_EQ(m->font().pixelSize(), 12);
  EXPECT_TRUE(m->font().bold());
  EXPECT_EQ(m->palette().color(QPalette::WindowText), QColor(128, 0, 0));
  EXPECT_TRUE(m->font().families().contains(QStringLiteral("Noto Sans CJK SC")));
}

TEST(QtFont, FromAndBackKeepsNameHeightStyle) {
  TFont font;
  font.Name = "Tahoma";
  font.Height = 11;
  font.Style = fsItalic | fsUnderline | fsStrikeOut;
  font.Color = clBlue;
  // A QFont carries no colour, so FromQFont takes it as a second argument; with a colour other
  // than clBlue there, the comparison would fail.
  EXPECT_EQ(FromQFont(ToQFont(font), clBlue), font);
}

// ---- picture -----------------------------------------------------------------

TEST_F(ControlsTest, ImageShowsAPngStretchedToTheControl) {
  TImage image(&form, "Image1");
  image.SetBounds(317, 359, 75, 61);
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(QColor(0, 61, 143));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  // The length is passed explicitly because PNG data contains zero bytes, at which a string built
  // from the pointer alone would end.
  image.SetPicturePng(std::string(png.constData(), static_cast<std::size_t>(png.size())));
  auto* label = static_cast<QLabel*>(image.Handle()->widget);
  // The pixmap keeps its 16 x 16 pixels. The stretching to 75 x 61 is done by the label as it
  // paints, which is why Stretch can be switched off without loading the picture again.
  EXPECT_EQ(label->pixmap().size(), QSize(16, 16));
  EXPECT_TRUE(image.Stretch());
  EXPECT_TRUE(label->hasScaledContents());
  EXPECT_EQ(image.Width(), 75);
  EXPECT_EQ(image.Height(), 61);
  image.SetStretch(false);
  EXPECT_FALSE(label->hasScaledContents());
  // Bytes that cannot be decoded clear the earlier picture and raise no error.
  image.SetPicturePng("not a picture");
  EXPECT_TRUE(label->pixmap().isNull());
}

// ---- visibility and focus ----------------------------------------------------

TEST_F(ControlsTest, AHiddenControlTakesNoFocus) {
  TEdit edit(&form, "Edit1");
  // Kept for the comparison at the end: hiding sets the policy to NoFocus, and showing must bring
  // back this one, not some fixed value.
  const Qt::FocusPolicy shown = edit.Handle()->widget->focusPolicy();
  ASSERT_NE(shown, Qt::NoFocus);
  edit.SetVisible(false);
  EXPECT_FALSE(edit.Visible());
  EXPECT_EQ(edit.Handle()->widget->focusPolicy(), Qt::NoFocus);
  edit.SetFocus();
  EXPECT_FALSE(edit.Focused());
  edit.SetVisible(true);
  EXPECT_TRUE(edit.Visible());
  EXPECT_EQ(edit.Handle()->widget->focusPolicy(), shown);
}

TEST_F(ControlsTest, BoundsAndScreenRect) {
  TEdit edit(&form, "fileName");
  edit.SetBounds(74, 5, 234, 21);
  EXPECT_EQ(edit.Left(), 74);
  EXPECT_EQ(edit.Top(), 5);
  EXPECT_EQ(edit.Width(), 234);
  EXPECT_EQ(edit.Height(), 21);
  QPoint origin = form.Handle()->widget->mapToGlobal(QPoint(0, 0));
  // The left and top are the form's client origin on screen plus the control's place. Right and
  // bottom are left plus width and top plus height: 74 + 234 = 308 and 5 + 21 = 26.
  EXPECT_EQ(edit.ScreenRect(), (TRect{origin.x() + 74, origin.y() + 5, origin.x() + 308, origin.y() + 26}));
}

// ---- a label names its control for assistive technology ----------------------

// The control's accessible interface, the label's, and what relates them.
struct LabelRelations {
  QString controlName;
  bool controlLabelledByLabel = false;
  bool labelLabelsControl = false;
};

// Collects both directions of the relation, since the control and the label answer for themselves
// and one could be right without the other. If either has no accessible interface, the result
// keeps its defaults of no name and no relation.
LabelRelations RelationsOf(const TLabel& label, const TControl& control) {
  LabelRelations out;
  QAccessibleInterface* c = QAccessible::queryAccessibleInterface(control.Handle()->widget);
  QAccessibleInterface* l = QAccessible::queryAccessibleInterface(label.Handle()->widget);
  if (c == nullptr || l == nullptr) return out;
  out.controlName = c->text(QAccessible::Name);
  for (const auto& [iface, relation] : c->relations(QAccessible::Label)) {
    // Comparing pointers works because QAccessible keeps one interface for an object and hands out
    // the same one when asked again.
    if (iface == l && relation == QAccessible::Label) out.controlLabelledByLabel = true;
  }
  for (const auto& [iface, relation] : l->relations(QAccessible::Labelled)) {
    if (iface == c && relation == QAccessible::Labelled) out.labelLabelsControl = true;
  }
  return out;
}

struct FocusControlCase {
  const char* name;
  const char* caption;       // UTF-8; the label holds it in the code page
  const char* expectedName;  // the control's accessible name
};
void PrintTo(const FocusControlCase& c, std::ostream* os) { *os << c.name; }

class FocusControlTest : public ControlsTest, public ::testing::WithParamInterface<FocusControlCase> {};

TEST_P(FocusControlTest, TheControlIsLabelledAndNamedByTheCaption) {
  TLabel label(&form, "Label1");
  label.SetCaption(FromUtf8(GetParam().caption));
  TEdit edit(&form, "fileName");
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  // The label is not released between the turns, so the second one also moves it from the edit to
  // the combo box.
  for (TControl* control : std::vector<TControl*>{&edit, &combo}) {
    label.SetFocusControl(control);
    EXPECT_EQ(label.FocusControl(), control);
    LabelRelations r = RelationsOf(label, *control);
    EXPECT_EQ(r.controlName, Utf8(GetParam().expectedName)) << control->Name();
    EXPECT_TRUE(r.controlLabelledByLabel) << control->Name();
    EXPECT_TRUE(r.labelLabelsControl) << control->Name();
  }
}

// The name is the caption without what merely decorates its ends: a full-width colon, the arrows
// on both sides, or an ASCII colon with the space after it. A caption without these passes
// unchanged.
INSTANTIATE_TEST_SUITE_P(Captions, FocusControlTest,
                         ::testing::Values(FocusControlCase{"FullWidthColon", "文件名：", "文件名"},
                                           FocusControlCase{"Arrows", "↓列数设置↓", "列数设置"},
                                           FocusControlCase{"AsciiColon", "Path: ", "Path"},
                                           FocusControlCase{"Plain", "Olvarin软件", "Olvarin软件"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, FocusControlFollowsTheCaptionAndLetsGo) {
  TLabel label(&form, "Label17");
  label.SetCaption(FromUtf8("查找内容："));
  TEdit first(&form, "Edit2");
  TEdit second(&form, "Edit3");
  label.SetFocusControl(&first);
  // The relation was set up with the old caption, so the name has to be derived again when the
  // caption changes.
  label.SetCaption(FromUtf8("替换内容："));
  EXPECT_EQ(RelationsOf(label, first).controlName, Utf8("替换内容"));

  // Moving to another control takes the name and the relation along.
  label.SetFocusControl(&second);
  LabelRelations old = RelationsOf(label, first);
  EXPECT_EQ(old.controlName, QString());
  EXPECT_FALSE(old.controlLabelledByLabel);
  EXPECT_TRUE(RelationsOf(label, second).controlLabelledByLabel);

  label.SetFocusControl(nullptr);
  EXPECT_EQ(label.FocusControl(), nullptr);
  EXPECT_FALSE(RelationsOf(label, second).labelLabelsControl);
}

TEST_F(ControlsTest, AFocusControlThatGoesAwayReadsBackAsNone) {
  TLabel label(&form, "Label1");
  label.SetCaption(FromUtf8("文件名："));
  {
    // The inner scope destroys the edit while the label lives on, with no call to SetFocusControl
    // in between, so the label must notice the loss by itself.
    TEdit edit(&form, "fileName");
    label.SetFocusControl(&edit);
    ASSERT_EQ(label.FocusControl(), &edit);
  }
  EXPECT_EQ(label.FocusControl(), nullptr);
  label.SetCaption(FromUtf8("文件路径："));  // must not touch the gone control
  EXPECT_EQ(label.FocusControl(), nullptr);
}

// ---- names, numbers and decorations --------------------------------------------

TEST_F(ControlsTest, ANumberIsReadWithWhatItCountsAndFollowsItsText) {
  TLabel caption(&form, "Label4");
  caption.SetCaption(FromUtf8("总行数："));
  TLabel number(&form, "Label5");
  number.SetCaption("0");
  caption.NameNumber(&number);
  // Asks for the interface and its name afresh at each call, so that the second check sees the
  // changed number. Unlike a focus control's name, this one keeps the colon and puts the number's
  // own text after it.
  auto name = [&] { return QAccessible::queryAccessibleInterface(number.Handle()->widget)->text(QAccessible::Name); };
  EXPECT_EQ(name(), Utf8("总行数：0"));
  number.SetCaption("16618180");
  EXPECT_EQ(name(), Utf8("总行数：16618180"));
  EXPECT_EQ(caption.FocusControl(), nullptr);  // the caption's own focus control stays unset
}

TEST_F(ControlsTest, ADecorationIsAnUnnamedInvisibleSeparator) {
  TLabel rule(&form, "Label3");
  rule.SetCaption(std::string(190, '-'));
  // Asked for before it became a decoration, as a listening tool would.
  ASSERT_NE(QAccessible::queryAccessibleInterface(rule.Handle()->widget), nullptr);
  rule.SetDecorative(true);
  // Asked for again after the switch, and once more after the switch back. QAccessible keeps the
  // interface it made for a widget, so the change of role must reach tools that asked earlier, and
  // the pointer from before may no longer be the current one.
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(rule.Handle()->widget);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Separator);
  EXPECT_EQ(iface->text(QAccessible::Name), QString());
  EXPECT_TRUE(iface->state().invisible);

  rule.SetDecorative(false);
  iface = QAccessible::queryAccessibleInterface(rule.Handle()->widget);
  EXPECT_EQ(iface->role(), QAccessible::StaticText);
  EXPECT_EQ(iface->text(QAccessible::Name), QString(190, u'-'));
}

TEST_F(ControlsTest, ALongListReportsItsCountAndListsOnlyItsFirstItems) {
  TComboBox combo(&form, "ComboBox1", TComboBoxStyle::csDropDown);
  combo.SetNumberedItems(1500000);
  auto* box = static_cast<QComboBox*>(combo.Handle()->widget);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box->view());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Description), Utf8("共 1500001 项"));
  EXPECT_EQ(box->accessibleDescription(), Utf8("共 1500001 项"));
  // The number of children is capped while the description gives the true count, so a tool that
  // walks through the children does not visit a million and a half rows.
  EXPECT_LE(list->childCount(), 1000);
  // Any row stays reachable by its index, as the view's events name it.
  QAccessibleInterface* item = list->child(1234567);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->role(), QAccessible::ListItem);
  EXPECT_EQ(item->text(QAccessible::Name), QString("1234567"));
  EXPECT_EQ(list->indexOfChild(item), 1234567);
  // Row 0 is the empty one, so the last of the 1500001 rows is 1500000 and this index is the first
  // outside the list.
  EXPECT_EQ(list->child(1500001), nullptr);

  combo.SetItems({FromUtf8("前面"), FromUtf8("后面")});
  // The interface fetched before the change is used on purpose: it has to follow the new items,
  // and two of them are few enough to be listed in full.
  EXPECT_EQ(list->text(QAccessible::Description), Utf8("共 2 项"));
  EXPECT_EQ(list->childCount(), 2);
  EXPECT_EQ(list->child(1)->text(QAccessible::Name), Utf8("后面"));
}

TEST_F(ControlsTest, AnAccessibleNameIsTheControlsOwn) {
  TEdit edit(&form, "mFile");
  edit.SetAccessibleName(FromUtf8("文档"));
  // The control takes and returns the name in the code page, while Qt's accessible interface holds
  // the decoded characters, so the two checks compare different forms of the same name.
  EXPECT_EQ(edit.AccessibleName(), FromUtf8("文档"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(edit.Handle()->widget)->text(QAccessible::Name), Utf8("文档"));
}

}  // namespace
}  // namespace tessaline
