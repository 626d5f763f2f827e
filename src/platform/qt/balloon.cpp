// The tracking balloon tip on a Qt tool-tip window.
//
// Shape and paint: the outline (a rounded body joined with a stem) is first
// rasterised without antialiasing in the border colour; that same picture
// gives the window's mask, so every pixel of the window is opaque and the
// balloon looks right with or without a compositing window manager. The
// body's gradient and the border are then painted smoothly inside.
//
// The stem ends in a flat tip one pixel wide and one high: the tip pixel is
// exactly the tracked point, drawn in the border colour, and nothing beside it.
#include "platform/balloon.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QWidget>
#include <QWindow>

#if defined(TESSALINE_HAVE_XCB) && !QT_CONFIG(xcb)
#undef TESSALINE_HAVE_XCB  // Qt itself was built without X11
#endif
#if defined(TESSALINE_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

#include <algorithm>
#include <vector>

#include "platform/qt/balloon_internal.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

namespace {

// ---- the look ------------------------------------------------------------------
constexpr int kPadX = 10;          // body edge to content, left and right
constexpr int kPadY = 8;           // body edge to content, top and bottom
constexpr int kIconSize = 16;      // the small icons of the title
constexpr int kIconGap = 6;        // icon to title
constexpr int kTitleGap = 6;       // title row to text
constexpr int kRadius = 6;         // the body's corners
constexpr int kStemHeight = 15;    // tip row to the body's edge
constexpr int kStemWidth = 15;     // the stem's base beyond its tip pixel
constexpr int kStemInset = 16;     // body edge to the stem's straight side
constexpr int kMaxTextWidth = 300; // the text wraps here
constexpr int kMinBodyWidth = 2 * kStemInset + kStemWidth + 1;

const QColor kBorder(118, 118, 118);
const QColor kFillTop(255, 255, 255);
const QColor kFillBottom(228, 229, 240);
const QColor kInk(48, 48, 48);

QFont BalloonFont(bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(12);
  font.setBold(bold);
  return font;
}

QPixmap TitleIcon(std::int32_t icon) {
  QStyle::StandardPixmap which;
  switch (icon) {
    case TTI_INFO: which = QStyle::SP_MessageBoxInformation; break;
    case TTI_WARNING: which = QStyle::SP_MessageBoxWarning; break;
    case TTI_ERROR: which = QStyle::SP_MessageBoxCritical; break;
    default: return QPixmap();
  }
  QStyle* style = QApplication::style();
  if (style == nullptr) return QPixmap();
  return style->standardIcon(which).pixmap(kIconSize, kIconSize);
}

// The screen that shows `point`, or the nearest one.
QRect ScreenGeometryAt(QPoint point) {
  if (QScreen* screen = QGuiApplication::screenAt(point)) return screen->geometry();
  QRect best;
  qint64 bestDistance = -1;
  for (QScreen* screen : QGuiApplication::screens()) {
    QRect g = screen->geometry();
    qint64 dx = point.x() < g.left() ? g.left() - point.x() : point.x() > g.right() ? point.x() - g.right() : 0;
    qint64 dy = point.y() < g.top() ? g.top() - point.y() : point.y() > g.bottom() ? point.y() - g.bottom() : 0;
    qint64 distance = dx * dx + dy * dy;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = g;
    }
  }
  return best;
}

// Makes sure what the window system was sent has been carried out, without
// running any of the program's own events.
void SyncWindowSystem() {
#if defined(TESSALINE_HAVE_XCB)
  if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
    if (xcb_connection_t* connection = x11->connection()) {
      // A round trip: the server has drawn everything sent before it answers.
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
  }
#endif
}

bool HasWindowShapes() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// ---- the window ----------------------------------------------------------------

class BalloonWidget : public QWidget {
 public:
  BalloonWidget()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

  void SetContent(std::int32_t icon, const QString& title, const QString& text) {
    icon_ = TitleIcon(icon);
    title_ = title;
    text_ = text;
  }

  // Lays the balloon out so that its stem's tip pixel is `tip` (screen).
  void PlaceAt(QPoint tip) {
    const QFont titleFont = BalloonFont(true);
    const QFont textFont = BalloonFont(false);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics textMetrics(textFont);

    // ---- content, relative to the content origin ----
    int width = 0;
    int y = 0;
    titleRow_ = QRect();
    iconRect_ = QRect();
    if (!title_.isEmpty()) {
      int rowHeight = std::max(titleMetrics.height(), icon_.isNull() ? 0 : kIconSize);
      int x = 0;
      if (!icon_.isNull()) {
        iconRect_ = QRect(0, (rowHeight - kIconSize) / 2, kIconSize, kIconSize);
        x = kIconSize + kIconGap;
      }
      int titleWidth = titleMetrics.horizontalAdvance(title_);
      titleRow_ = QRect(x, 0, titleWidth, rowHeight);
      width = x + titleWidth;
      y = rowHeight + kTitleGap;
    }
    QRect textBounds = textMetrics.boundingRect(QRect(0, 0, kMaxTextWidth, 1 << 20),
                                                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
    textRect_ = QRect(0, y, std::max(textBounds.width(), 1), textBounds.height());
    width = std::max(width, textRect_.width());
    const int contentHeight = textRect_.bottom() + 1;

    const int bodyWidth = std::max(width + 2 * kPadX, kMinBodyWidth);
    const int bodyHeight = contentHeight + 2 * kPadY;

    // ---- body and stem, in screen pixels ----
    const QRect screen = ScreenGeometryAt(tip);
    // Below the point (stem up) when it fits, otherwise above.
    const bool fitsBelow = tip.y() + kStemHeight + bodyHeight <= screen.bottom() + 1;
    const bool fitsAbove = tip.y() + 1 - kStemHeight - bodyHeight >= screen.top();
    stemUp_ = fitsBelow || !fitsAbove;
    const int bodyTop = stemUp_ ? tip.y() + kStemHeight : tip.y() + 1 - kStemHeight - bodyHeight;
    // The stem near the body's left end; near the screen's right edge, mirrored.
    int bodyLeft = tip.x() - kStemInset;
    bool mirrored = false;
    if (bodyLeft + bodyWidth > screen.right() + 1) {
      bodyLeft = tip.x() + 1 + kStemInset - bodyWidth;
      mirrored = true;
    }
    bodyLeft = std::min(bodyLeft, screen.right() + 1 - bodyWidth);
    bodyLeft = std::max(bodyLeft, screen.left());
    const QRect body(bodyLeft, bodyTop, bodyWidth, bodyHeight);

    // The stem's base on the body's straight edge; the tip stays at the point.
    int base0 = mirrored ? tip.x() - kStemWidth : tip.x();
    base0 = std::max(base0, body.left() + kRadius);
    base0 = std::min(base0, body.left() + bodyWidth - kRadius - kStemWidth - 1);
    const int base1 = base0 + kStemWidth + 1;

    // The window covers the body and the tip.
    const int left = std::min({body.left(), tip.x(), base0});
    const int right = std::max({body.left() + bodyWidth, tip.x() + 1, base1});  // exclusive
    const int top = std::min(body.top(), tip.y());
    const int bottom = std::max(body.top() + bodyHeight, tip.y() + 1);  // exclusive
    const QPoint origin(left, top);
    const QSize size(right - left, bottom - top);

    // ---- the outline, in window pixels (edges on whole numbers) ----
    const QRectF bodyLocal(body.translated(-origin));
    const qreal tipX = tip.x() - left;
    const qreal tipEdge = stemUp_ ? tip.y() - top : tip.y() + 1 - top;  // the flat tip's outer edge
    // One pixel into the body, so that stem and body join without a seam.
    const qreal baseEdge = stemUp_ ? bodyLocal.top() + 1 : bodyLocal.top() + bodyLocal.height() - 1;
    // The tip row is exactly one pixel wide, however the stem leans below it.
    const qreal inward = stemUp_ ? 1 : -1;
    QPolygonF stem;
    stem << QPointF(tipX, tipEdge) << QPointF(tipX + 1, tipEdge) << QPointF(tipX + 1, tipEdge + inward)
         << QPointF(base1 - left, baseEdge) << QPointF(base0 - left, baseEdge)
         << QPointF(tipX, tipEdge + inward) << QPointF(tipX, tipEdge);
    QPainterPath bodyPath;
    bodyPath.addRoundedRect(bodyLocal, kRadius, kRadius);
    QPainterPath stemPath;
    stemPath.addPolygon(stem);
    stemPath.closeSubpath();
    outline_ = bodyPath.united(stemPath);
    outline_.setFillRule(Qt::WindingFill);
    bodyLocal_ = bodyLocal;
    contentOrigin_ = QPoint(static_cast<int>(bodyLocal.left()) + kPadX, static_cast<int>(bodyLocal.top()) + kPadY);

    // The aliased outline: the base layer of every paint and the window's mask.
    base_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    base_.fill(Qt::transparent);
    {
      QPainter p(&base_);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.fillPath(outline_, kBorder);
    }
    shape_ = QRegion(QBitmap::fromImage(base_.createAlphaMask()));
    tipLocal_ = tip - origin;

    setGeometry(QRect(origin, size));
    // The headless platforms have no window shapes (and would warn at every balloon).
    if (HasWindowShapes()) setMask(shape_);
  }

  // Draws the whole balloon at the window's origin.
  void Draw(QPainter& p) const {
    p.drawImage(0, 0, base_);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setClipPath(outline_);
    QLinearGradient gradient(bodyLocal_.topLeft(), bodyLocal_.bottomLeft());
    gradient.setColorAt(0, kFillTop);
    gradient.setColorAt(1, kFillBottom);
    p.fillPath(outline_, gradient);
    // Twice the width, clipped: one pixel of border inside the outline.
    p.strokePath(outline_, QPen(kBorder, 2));
    p.setClipping(false);

    p.setPen(kInk);
    if (!titleRow_.isNull()) {
      if (!iconRect_.isNull()) p.drawPixmap(iconRect_.translated(contentOrigin_), icon_);
      p.setFont(BalloonFont(true));
      p.drawText(titleRow_.translated(contentOrigin_), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }
    p.setFont(BalloonFont(false));
    p.drawText(textRect_.translated(contentOrigin_).adjusted(0, 0, 1, 0),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
  }

  QImage Render() const {
    QImage image(base_.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Draw(p);
    return image;
  }

  const QRegion& Shape() const { return shape_; }
  QPoint TipLocal() const { return tipLocal_; }
  int paintCount = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paintCount;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Draw(p);
  }

 private:
  QPixmap icon_;
  QString title_;
  QString text_;
  QRect iconRect_, titleRow_, textRect_;
  QPoint contentOrigin_;
  QRectF bodyLocal_;
  bool stemUp_ = true;
  QPainterPath outline_;
  QImage base_;
  QRegion shape_;
  QPoint tipLocal_;
};

bool g_createFails = false;
std::vector<TBalloonTip*> g_live;
const char g_instanceMarker = 0;

constexpr QEventLoop::ProcessEventsFlags kWindowEventsOnly =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;

// Shows the window and returns when it has been drawn on the screen. Pending
// window-system and posted events run meanwhile, but no input and no timer
// tick: nothing of the program's own reacts before the caller goes on.
void ShowAndPaintNow(QWidget* widget) {
  widget->show();
  QWindow* window = widget->windowHandle();
  QDeadlineTimer deadline(500);
  while (window != nullptr && !window->isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(kWindowEventsOnly);
    if (!window->isExposed()) QThread::msleep(1);
  }
  widget->repaint();
  QCoreApplication::processEvents(kWindowEventsOnly);
  SyncWindowSystem();
}

}  // namespace

HINSTANCE HInstance() { return &g_instanceMarker; }

// ---- TBalloonTip ---------------------------------------------------------------

struct TBalloonTip::Impl {
  struct Tool {
    const TControl* hwnd;
    std::uintptr_t id;
    std::uint32_t flags;
    HINSTANCE hinst;
    std::string text;
  };

  std::unique_ptr<BalloonWidget> widget = std::make_unique<BalloonWidget>();
  bool topmost = false;
  std::vector<Tool> tools;
  std::int32_t icon = TTI_NONE;
  std::string title;
  TPoint track;
  std::optional<std::size_t> shown;  // the tool on screen

  std::optional<std::size_t> Find(const TToolInfo& info) const {
    for (std::size_t i = 0; i < tools.size(); ++i) {
      if (tools[i].hwnd == info.hwnd && tools[i].id == info.uId) return i;
    }
    return std::nullopt;
  }
  std::string ShownText() const { return shown ? tools[*shown].text : std::string(); }
  void Lay() {
    widget->SetContent(icon, ToQString(title), ToQString(ShownText()));
    widget->PlaceAt(QPoint(track.x, track.y));
  }
};

TBalloonTip::TBalloonTip() : impl_(std::make_unique<Impl>()) { g_live.push_back(this); }

TBalloonTip::~TBalloonTip() {
  g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
  impl_->widget->hide();
  impl_->widget.reset();
}

std::unique_ptr<TBalloonTip> TBalloonTip::Create() {
  if (g_createFails || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return std::unique_ptr<TBalloonTip>(new TBalloonTip());
}

void TBalloonTip::SetCreateFailsForTesting(bool fail) { g_createFails = fail; }

void TBalloonTip::MakeTopmost() {
  impl_->topmost = true;
  QWidget* w = impl_->widget.get();
  const bool visible = w->isVisible();
  w->setWindowFlag(Qt::WindowStaysOnTopHint, true);  // hides the window
  if (visible) ShowAndPaintNow(w);
}

bool TBalloonTip::AddTool(const TToolInfo& tool) {
  if (tool.cbSize != kToolInfoSize) return false;
  if (impl_->Find(tool)) return false;
  impl_->tools.push_back({tool.hwnd, tool.uId, tool.uFlags, tool.hinst, tool.lpszText});
  return true;
}

void TBalloonTip::SetTitle(std::int32_t icon, const std::string& title) {
  impl_->icon = icon >= TTI_NONE && icon <= TTI_ERROR ? icon : TTI_NONE;
  impl_->title = title;
  if (Showing()) {
    impl_->Lay();
    ShowAndPaintNow(impl_->widget.get());
  }
}

void TBalloonTip::TrackPosition(std::uint32_t packedPoint) {
  impl_->track = TPoint{static_cast<std::int16_t>(packedPoint & 0xFFFFu),
                        static_cast<std::int16_t>(packedPoint >> 16)};
  if (Showing()) {
    impl_->Lay();
    ShowAndPaintNow(impl_->widget.get());
  }
}

void TBalloonTip::TrackActivate(bool show, const TToolInfo& tool) {
  const std::optional<std::size_t> found = impl_->Find(tool);
  if (!found) return;
  if (!show) {
    if (impl_->shown == found) {
      impl_->widget->hide();
      impl_->shown.reset();
    }
    return;
  }
  impl_->shown = found;
  impl_->Lay();
  ShowAndPaintNow(impl_->widget.get());
}

bool TBalloonTip::Showing() const { return impl_->shown.has_value() && impl_->widget->isVisible(); }
bool TBalloonTip::Topmost() const {
  return impl_->topmost && impl_->widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}
bool TBalloonTip::Active() const { return impl_->widget->isActiveWindow(); }
std::int32_t TBalloonTip::Icon() const { return impl_->icon; }
std::string TBalloonTip::Title() const { return impl_->title; }
std::string TBalloonTip::Text() const { return impl_->ShownText(); }
TPoint TBalloonTip::TrackPoint() const { return impl_->track; }

TRect TBalloonTip::ScreenRect() const {
  QRect g = impl_->widget->geometry();
  return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// ---- the view of the test probe -------------------------------------------------

QRect BalloonWindowView::Geometry(const TBalloonTip& tip) { return tip.impl_->widget->geometry(); }
QPoint BalloonWindowView::TipLocal(const TBalloonTip& tip) { return tip.impl_->widget->TipLocal(); }
QRegion BalloonWindowView::Shape(const TBalloonTip& tip) { return tip.impl_->widget->Shape(); }
QImage BalloonWindowView::Render(const TBalloonTip& tip) { return tip.impl_->widget->Render(); }
int BalloonWindowView::PaintCount(const TBalloonTip& tip) { return tip.impl_->widget->paintCount; }

TBalloonTip* TBalloonTip::Current() { return g_live.empty() ? nullptr : g_live.back(); }
int TBalloonTip::LiveCount() { return static_cast<int>(g_live.size()); }

}  // namespace tessaline
