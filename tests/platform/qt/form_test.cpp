// The form: fixed size and title bar, closing, dropped files, tab order,
// position, the ownership of its controls.
#include <gtest/gtest.h>

#include <ostream>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <string>
#include <vector>

#include "core/rtl.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/font_substitutes.h"
#include "platform/qt/qt_internal.h"
#include "platform_test_util.h"
#include "support/recording_seam.h"

namespace tessaline {
namespace {

using testing::ScopedSeam;
using testing::WaitUntil;

// Drives a form through its own methods and through Qt events sent straight to its widgets, then
// compares the widget state, the recorded drops and the seam's error reports with what is
// expected. A simulated drag comes back through the form's drop handler, which here copies the
// names out before it finishes the drop, or throws when told to. Errors thrown in handlers are
// expected to end up as reports in the seam. The fixture gives each of its tests a fresh form that
// already accepts files.
class DropForm : public TForm {
 public:
  void WMDropFiles(TDropFiles& drop) override {
    // Thrown before anything is recorded, so a failing drop leaves the list of drops as it was.
    if (throwOnDrop) throw EInOutError(2);
    std::vector<std::string> names;
    for (int i = 0; i < drop.Count(); ++i) names.push_back(drop.Name(i));
    drops.push_back(names);
    drop.Finish();
  }
  std::vector<std::vector<std::string>> drops;
  bool throwOnDrop = false;
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.SetClientSize(400, 450);
    form.DragAcceptFiles(true);
  }
  // Drags `data` onto `target` (the form's client area by default) and drops
  // it, as Qt delivers a drag: the drop reaches only the widget that took the
  // drag when it entered. Answers whether the drop was taken.
  bool Drop(QMimeData& data, QWidget* target = nullptr) {
    QWidget* w = target != nullptr ? target : form.Handle()->widget;
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared so that an accepted event can only mean that a receiver took it; the drop below is
    // treated the same way.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(w, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(w, &drop);
    return drop.isAccepted();
  }
  // Declared before the form, so it is built first and destroyed last, and the form's whole life
  // falls within it.
  ScopedSeam seam;
  DropForm form;
};

TEST_F(FormTest, FixedClientSizeAndOnlyTheCloseButton) {
  QWidget* w = form.Handle()->widget;
  EXPECT_EQ(form.ClientWidth(), 400);
  EXPECT_EQ(form.ClientHeight(), 450);
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(w->minimumSize(), QSize(400, 450));
  EXPECT_EQ(w->maximumSize(), QSize(400, 450));
  Qt::WindowFlags flags = w->windowFlags();
  EXPECT_TRUE(w->isWindow());
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  // This hint turns off Qt's default title bar set, so that only the buttons asked for by name
  // appear.
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(w->autoFillBackground());
  EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::white));
}

// Assistive technology sees a form as a window named by its caption.
TEST_F(FormTest, AFormIsAnAccessibleWindowNamedByItsCaption) {
  form.SetCaption("Tessalinev8.0");
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(form.Handle()->widget);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Window);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Tessalinev8.0"));
}

TEST_F(FormTest, CenterOnScreenCentresTheWindowInTheAvailableArea) {
  form.CenterOnScreen();
  QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  QSize size = form.Handle()->widget->frameGeometry().size();
  TPoint p = form.Position();
  // One pixel of slack covers integer halving. In an area 800 wide from 0, QRect gives 399 as the
  // centre, while a window 400 wide at x 200 has its middle at 400.
  EXPECT_LE(std::abs(p.x + size.width() / 2 - available.center().x()), 1);
  EXPECT_LE(std::abs(p.y + size.height() / 2 - available.center().y()), 1);
}

// The fields up to throwInQuery steer the handlers; the last three are the expected outcome:
// whether the form is gone, how often OnClose ran, and how many errors were reported.
struct CloseCase {
  const char* name;
  bool allow;
  TCloseAction action;
  bool throwInQuery;
  bool closed;
  int closeEvents;
  int reports;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// FormTest is already a test fixture, so the parameter comes in through the interface class rather
// than through TestWithParam, which would bring in a second Test base.
class FormClose : public FormTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FormClose, CloseQueryThenClose) {
  const CloseCase& c = GetParam();
  int closeEvents = 0;
  form.OnCloseQuery = [&](TObject* sender, bool& canClose) {
    EXPECT_EQ(sender, &form);
    EXPECT_TRUE(canClose);
    // Leaves before canClose is set, so it still holds the true it came in with; the form must
    // stay open all the same.
    if (c.throwInQuery) throw EInOutError(5);
    canClose = c.allow;
  };
  form.OnClose = [&](TObject*, TCloseAction& action) {
    ++closeEvents;
    action = c.action;
  };
  form.Show();
  ASSERT_TRUE(form.Showing());
  form.Close();
  EXPECT_EQ(form.Showing(), !c.closed);
  EXPECT_EQ(closeEvents, c.closeEvents);
  EXPECT_EQ(static_cast<int>(seam->errorReports.size()), c.reports);
}

// A refusal in the query stops the close before OnClose, hence 0 events. With caNone, OnClose does
// run once, but the form stays. In QueryFails the answer would have been yes, yet the error counts
// as a no and gives one report.
INSTANTIATE_TEST_SUITE_P(
    Answers, FormClose,
    ::testing::Values(CloseCase{"Allowed", true, TCloseAction::caHide, false, true, 1, 0},
                      CloseCase{"Refused", false, TCloseAction::caHide, false, false, 0, 0},
                      CloseCase{"ActionNone", true, TCloseAction::caNone, false, false, 1, 0},
                      CloseCase{"QueryFails", true, TCloseAction::caHide, true, false, 0, 1}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// ---- dropped files -------------------------------------------------------------

TEST_F(FormTest, DroppedNamesArriveWholeAsTheFileSystemsBytes) {
  EXPECT_TRUE(form.AcceptsDroppedFiles());
  EXPECT_TRUE(form.Handle()->widget->acceptDrops());
  // The name is 5 + 300 + 4 = 309 bytes, so one cut to a shorter fixed buffer would fail the
  // comparison.
  const std::string longName = "/tmp/" + std::string(300, 'n') + ".sql";
  QMimeData data;
  // GBK bytes of a name made on another system, a blank, a percent sign, a
  // long name, a host-qualified address, and an address that is no file.
  data.setData(QStringLiteral("text/uri-list"),
               QByteArray("file:///tmp/%D6%D0%CE%C4.txt\r\n"
                          "# a comment line\r\n"
                          "file:///tmp/a%20b%25c.sql\r\n"
                          "file://") +
                   QByteArray("/tmp/") + QByteArray(300, 'n') + QByteArray(".sql\r\n") +
                   QByteArray("file://localhost/tmp/x.txt\r\n"
                              "http://example.com/y.txt\r\n"));
  Drop(data);
  ASSERT_EQ(form.drops.size(), 1u);
  // Six lines go in and four names come out: the comment line and the http address are left out,
  // and the localhost part is removed. The bytes D6 D0 CE C4 are not valid UTF-8, so they must not
  // pass through a text conversion on the way.
  EXPECT_EQ(form.drops[0], (std::vector<std::string>{"/tmp/\xD6\xD0\xCE\xC4.txt", "/tmp/a b%c.sql", longName,
                                                      "/tmp/x.txt"}));
}

TEST_F(FormTest, DropOfUrlsSetByQt) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(testing::Utf8("/tmp/数据 1.sql")), QUrl::fromLocalFile("/tmp/b.txt")});
  Drop(data);
  ASSERT_EQ(form.drops.size(), 1u);
  // The expected name is the UTF-8 form, three bytes for each of the two Chinese characters, with
  // a plain blank before the digit.
  EXPECT_EQ(form.drops[0], (std::vector<std::string>{"/tmp/\xE6\x95\xB0\xE6\x8D\xAE 1.sql", "/tmp/b.txt"}));
}

TEST_F(FormTest, ADropWithoutLocalFilesIsRefused) {
  QMimeData data;
  data.setUrls({QUrl("http://example.com/a.txt")});
  QWidget* w = form.Handle()->widget;
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QCoreApplication::sendEvent(w, &enter);
  EXPECT_FALSE(enter.isAccepted());
  Drop(data);
  EXPECT_TRUE(form.drops.empty());

  // The same widget takes a drag with a local file, so the refusal above is due to the content and
  // not to the form's settings.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
  QDragEnterEvent enterFiles(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  enterFiles.setAccepted(false);
  QCoreApplication::sendEvent(w, &enterFiles);
  EXPECT_TRUE(enterFiles.isAccepted());
}

// Files dropped onto a control are the window's drop: the edit box does not
// take the address as text. A text dragged onto it is still the box's own.
TEST_F(FormTest, FilesDroppedOntoAControlReachTheWindow) {
  TEdit edit(&form, "Edit1");
  edit.SetBounds(0, 0, 200, 21);
  form.Show();
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
  // The same address is offered as text too, which is what the edit box would insert if it took
  // the drop before the window.
  files.setText(QStringLiteral("/tmp/a.txt"));
  EXPECT_TRUE(Drop(files, edit.Handle()->widget));
  ASSERT_EQ(form.drops.size(), 1u);
  EXPECT_EQ(form.drops[0], (std::vector<std::string>{"/tmp/a.txt"}));
  EXPECT_EQ(edit.Text(), "");

  QMimeData text;
  text.setText(QStringLiteral("typed"));
  // The answer is not checked; what counts is that the window's handler gets no second drop from
  // plain text.
  Drop(text, edit.Handle()->widget);
  EXPECT_EQ(form.drops.size(), 1u);

  // Turning acceptance off on the form must hold for its controls as well, so the files that were
  // taken above now add nothing.
  form.DragAcceptFiles(false);
  EXPECT_FALSE(form.AcceptsDroppedFiles());
  Drop(files, edit.Handle()->widget);
  EXPECT_EQ(form.drops.size(), 1u);
}

TEST_F(FormTest, AFailingDropHandlerIsReported) {
  form.throwOnDrop = true;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/missing.txt")});
  // The error must not pass through Qt's event dispatch; code 2 arrives in the seam as the text
  // checked below.
  EXPECT_NO_THROW(Drop(data));
  ASSERT_EQ(seam->errorReports.size(), 1u);
  EXPECT_EQ(seam->errorReports[0], "File not found");
}

// ---- tab order ---------------------------------------------------------------

TEST_F(FormTest, TabWalksTheGivenOrderAndSkipsHiddenControls) {
  // These locals are destroyed before the fixture's form, which must by then no longer count them
  // among the controls it frees.
  TEdit a(&form, "fileName");
  TButton hidden(&form, "btnOpen");
  TEdit b(&form, "fileDir");
  TButton c(&form, "btnClose");
  a.SetBounds(0, 0, 50, 20);
  hidden.SetBounds(0, 30, 50, 20);
  b.SetBounds(0, 60, 50, 20);
  c.SetBounds(0, 90, 50, 20);
  hidden.SetVisible(false);
  // The order differs from that of creation, so the walk can only come from this call. From a, Tab
  // passes the hidden button to b, then wraps from the end to c, and then reaches a again.
  form.SetTabOrder({&c, &a, &hidden, &b});
  EXPECT_EQ(hidden.Handle()->widget->focusPolicy(), Qt::NoFocus);

  form.Show();
  // Qt gives keyboard focus only to a widget in the active window, so this has to come before
  // SetFocus.
  QApplication::setActiveWindow(form.Handle()->widget);
  a.SetFocus();
  ASSERT_TRUE(WaitUntil([&] { return a.Focused(); }, 2000)) << "the window takes no focus here";
  auto tab = [](TControl& from) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(from.Handle()->widget, &press);
  };
  tab(a);
  EXPECT_TRUE(b.Focused()) << "the hidden control is passed over";
  tab(b);
  EXPECT_TRUE(c.Focused());
  tab(c);
  EXPECT_TRUE(a.Focused()) << "the order comes round again";
}

// ---- ownership ----------------------------------------------------------------

class CountedButton : public TButton {
 public:
  CountedButton(TForm* parent, int* destroyed) : TButton(parent, "Counted"), destroyed_(destroyed) {}
  ~CountedButton() override { ++*destroyed_; }

 private:
  // Points to a counter in the test, which must outlive the button because the destructor writes
  // to it.
  int* destroyed_;
};

TEST(FormOwnership, TheFormFreesTheControlsStillItsOwn) {
  int destroyed = 0;
  auto* form = new TForm();
  auto* freedEarly = new CountedButton(form, &destroyed);
  // The pointer is not kept, since the form is to free this one.
  new CountedButton(form, &destroyed);
  delete freedEarly;
  EXPECT_EQ(destroyed, 1);
  delete form;
  // A total of 2 and not 3: the button deleted early had left the form's list, or it would be
  // freed twice.
  EXPECT_EQ(destroyed, 2);
}

TEST_F(FormTest, CaptionFontAndIcon) {
  form.SetCaption("Tessalinev8.0");
  EXPECT_EQ(form.Caption(), "Tessalinev8.0");
  // The form's font name is held as GBK, two bytes per character, while the widget's font below
  // lists the same name as Unicode.
  EXPECT_EQ(form.Font().Name, "\xBA\xDA\xCC\xE5");  // 黑体 in GBK
  EXPECT_EQ(form.Font().Height, 13);
  EXPECT_TRUE(form.Handle()->widget->font().families().contains(testing::Utf8("黑体")));
  // Drawn by its stand-in at the size that gives 黑体's advances at 13 pixels.
  EXPECT_EQ(form.Handle()->widget->font().pixelSize(),
            SubstitutePixelSize(*FindFontSubstitute(testing::Utf8("黑体").toStdString()), 13));

  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  // The length is passed because PNG data contains zero bytes, at which a string built from the
  // pointer alone would end.
  form.SetIcon(std::string(png.constData(), static_cast<std::size_t>(png.size())));
  EXPECT_FALSE(form.Handle()->widget->windowIcon().isNull());
}

}  // namespace
}  // namespace tessaline
