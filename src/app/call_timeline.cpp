#include "call_timeline.h"

#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace halvo::app {

namespace {

using halvo::net::Milliseconds;
using halvo::net::RequestReport;
using Step = std::optional<Milliseconds> RequestReport::*;

struct StepStyle {
    const char16_t* name;
    Step step;
    // Fills for a light and for a dark window, each at least 3:1 against its background, and
    // a pattern over the fill so that no two steps differ by colour alone.
    QRgb onLight;
    QRgb onDark;
    Qt::BrushStyle pattern;
};

constexpr std::array<StepStyle, 5> kSteps{{
    {u"resolve", &RequestReport::resolve, 0x1565C0, 0x64B5F6, Qt::NoBrush},
    {u"connect", &RequestReport::connect, 0x2E7D32, 0x81C784, Qt::BDiagPattern},
    {u"TLS", &RequestReport::handshake, 0x6A1B9A, 0xCE93D8, Qt::CrossPattern},
    {u"first byte", &RequestReport::firstByte, 0xB23C00, 0xFFB74D, Qt::FDiagPattern},
    {u"rest", &RequestReport::rest, 0x00695C, 0x4DD0E1, Qt::HorPattern},
}};

constexpr int kMargin = 8;
constexpr int kFrame = 2;
constexpr int kBarHeight = 16;
constexpr int kSwatch = 12;

// Numbers as the program's other texts write them: "1,234.5".
const QLocale& english() {
    static const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
    return kEnglish;
}

QString ms(Milliseconds value) {
    return english().toString(value.count(), 'f', 1) + QStringLiteral(" ms");
}

QString visibleUrl(const std::string& url) {
    return text::withVisibleControls(text::qStringFromUtf8(url));
}

QString stepName(const StepStyle& style) {
    return QString::fromUtf16(style.name);
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

void fillStep(QPainter& painter, const QRectF& rect, const StepStyle& style, bool dark) {
    painter.fillRect(rect, QColor(dark ? style.onDark : style.onLight));
    if (style.pattern != Qt::NoBrush)
        painter.fillRect(
            rect, QBrush(dark ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 170), style.pattern));
}

// A tick step of 1, 2 or 5 times a power of ten giving ticks some 90 pixels apart.
double tickStep(double span, int width) {
    const double rough = span / std::max(1, width / 90);
    const double power = std::pow(10.0, std::floor(std::log10(std::max(rough, 1e-3))));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return factor * power;
    return 10.0 * power;
}

QString tickLabel(double at, double step) {
    if (step >= 1000.0) {
        const int decimals = std::fmod(step, 1000.0) == 0.0 ? 0 : 1;
        return english().toString(at / 1000.0, 'f', decimals) + QStringLiteral(" s");
    }
    return english().toString(at, 'f', step >= 1.0 ? 0 : 1) + QStringLiteral(" ms");
}

} // namespace

std::vector<Milliseconds> timelineStarts(const halvo::net::CallReport& report) {
    std::vector<Milliseconds> starts;
    const bool untimed = report.requests.size() > 1 &&
                         std::all_of(report.requests.begin(), report.requests.end(),
                                     [](const RequestReport& r) { return r.start.count() == 0.0; });
    Milliseconds next{0};
    for (const RequestReport& request : report.requests) {
        starts.push_back(untimed ? next : request.start);
        next += request.total;
    }
    return starts;
}

QStringList timelineLines(const halvo::net::CallReport& report) {
    QStringList lines;
    const std::vector<Milliseconds> starts = timelineStarts(report);
    for (std::size_t i = 0; i < report.requests.size(); ++i) {
        const RequestReport& request = report.requests[i];
        QStringList steps;
        for (const StepStyle& style : kSteps)
            if (const auto& time = request.*style.step)
                steps << stepName(style) + u' ' + ms(*time);
        QString line =
            QString::number(i + 1) + QStringLiteral(". ") + text::qStringFromUtf8(request.method) +
            u' ' + visibleUrl(request.url) + QStringLiteral(": ") +
            (steps.isEmpty() ? QStringLiteral("no step timed") : steps.join(QStringLiteral(", "))) +
            QStringLiteral("; starts at ") + ms(starts[i]) + QStringLiteral(", total ") +
            ms(request.total);
        if (!request.failedStep.empty())
            line += QStringLiteral("; failed at ") + text::qStringFromUtf8(request.failedStep);
        lines << line;
    }
    return lines;
}

struct TCallTimeline::Metrics {
    int line = 0;   // a line of text
    int legend = 0; // the legend's height
    int row = 0;    // a request's height: its title, its bar and its times
    QRect plot;     // x: the axis's span; y: the rows
};

TCallTimeline::TCallTimeline(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Timeline"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

void TCallTimeline::setReport(const halvo::net::CallReport& report) {
    FReport = report;
    FStarts = timelineStarts(FReport);
    // Sends QAccessible::DescriptionChanged, so that a screen reader is told.
    setAccessibleDescription(text());
    updateGeometry();
    update();
}

QString TCallTimeline::text() const {
    return timelineLines(FReport).join(u'\n');
}

TCallTimeline::Metrics TCallTimeline::metrics() const {
    Metrics m;
    m.line = fontMetrics().height();
    m.legend = m.line + 8;
    m.row = m.line + 2 + kBarHeight + 2 + m.line + 8;
    // Room on the right for half of the last tick's label.
    const int right =
        width() - kMargin - fontMetrics().horizontalAdvance(QStringLiteral("00.0 ms"));
    const int top = kMargin + m.legend;
    m.plot = QRect(QPoint(kMargin + kFrame, top),
                   QPoint(std::max(kMargin + kFrame + 1, right),
                          top + m.row * static_cast<int>(FReport.requests.size()) - 1));
    return m;
}

double TCallTimeline::span() const {
    double end = 0;
    for (std::size_t i = 0; i < FReport.requests.size(); ++i)
        end = std::max(end, (FStarts[i] + FReport.requests[i].total).count());
    return end > 0 ? end : 1.0;
}

QRect TCallTimeline::plotRect() const {
    if (FReport.requests.empty())
        return {};
    return metrics().plot;
}

QRect TCallTimeline::barRect(int index) const {
    if (index < 0 || index >= static_cast<int>(FReport.requests.size()))
        return {};
    const Metrics m = metrics();
    const int top = m.plot.top() + index * m.row + m.line + 2;
    return {m.plot.left(), top, m.plot.width(), kBarHeight};
}

QSize TCallTimeline::sizeHint() const {
    const int line = fontMetrics().height();
    const int rows = std::max<int>(1, static_cast<int>(FReport.requests.size()));
    return {640, 2 * kMargin + line + 8 + rows * (2 * line + kBarHeight + 12) + line + 8};
}

QSize TCallTimeline::minimumSizeHint() const {
    return {240, sizeHint().height()};
}

void TCallTimeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    if (FReport.requests.empty()) {
        painter.setPen(pal.color(QPalette::WindowText));
        painter.drawText(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QStringLiteral("No request was made."));
    } else {
        const Metrics m = metrics();
        paintLegend(painter, m);
        paintAxis(painter, m);
        for (int i = 0; i < static_cast<int>(FReport.requests.size()); ++i)
            paintRequest(painter, m, i);
    }
    if (hasFocus()) {
        // The style draws no focus frame for a plain widget.
        painter.setPen(QPen(pal.color(QPalette::Active, QPalette::Highlight), kFrame));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            QRectF(rect()).adjusted(kFrame / 2.0, kFrame / 2.0, -kFrame / 2.0, -kFrame / 2.0));
    }
}

void TCallTimeline::paintLegend(QPainter& painter, const Metrics& m) const {
    const bool dark = isDark(palette());
    const QColor ink = palette().color(QPalette::WindowText);
    int x = kMargin + kFrame;
    const int y = kMargin;
    for (const StepStyle& style : kSteps) {
        const QRect swatch(x, y + (m.line - kSwatch) / 2, kSwatch, kSwatch);
        fillStep(painter, swatch, style, dark);
        painter.setPen(ink);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        x += kSwatch + 4;
        const QString name = stepName(style);
        painter.drawText(QRect(x, y, width(), m.line), Qt::AlignLeft | Qt::AlignVCenter, name);
        x += fontMetrics().horizontalAdvance(name) + 14;
    }
}

void TCallTimeline::paintRequest(QPainter& painter, const Metrics& m, int index) const {
    const RequestReport& request = FReport.requests[static_cast<std::size_t>(index)];
    const bool dark = isDark(palette());
    const QColor ink = palette().color(QPalette::WindowText);
    const int top = m.plot.top() + index * m.row;
    const double scale = m.plot.width() / span();
    const auto xAt = [&](Milliseconds t) { return m.plot.left() + t.count() * scale; };

    painter.setPen(ink);
    const QString title = QString::number(index + 1) + QStringLiteral(". ") +
                          text::qStringFromUtf8(request.method) + u' ' + visibleUrl(request.url);
    const QRect titleRect(kMargin + kFrame, top, width() - 2 * (kMargin + kFrame), m.line);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(title, Qt::ElideMiddle, titleRect.width()));

    const QRect bar = barRect(index);
    Milliseconds at = FStarts[static_cast<std::size_t>(index)];
    for (const StepStyle& style : kSteps) {
        const auto& time = request.*style.step;
        if (!time)
            continue;
        const QRectF segment(QPointF(xAt(at), bar.top()),
                             QPointF(xAt(at + *time), bar.bottom() + 1));
        fillStep(painter, segment, style, dark);
        at += *time;
    }
    const Milliseconds end = FStarts[static_cast<std::size_t>(index)] + request.total;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink, 1));
    if (end > at + Milliseconds(1e-9) && !request.failedStep.empty())
        // The time the request spent in the step that failed: no step's fill, only its outline.
        painter.drawRect(QRectF(QPointF(xAt(at), bar.top()), QPointF(xAt(end), bar.bottom() + 1))
                             .adjusted(0.5, 0.5, -0.5, -0.5));
    paintTimes(painter, m, request, QPoint(kMargin + kFrame, bar.bottom() + 3));
}

void TCallTimeline::paintTimes(QPainter& painter, const Metrics& m, const RequestReport& request,
                               QPoint at) const {
    const bool dark = isDark(palette());
    const QColor ink = palette().color(QPalette::WindowText);
    int x = at.x();
    const auto put = [&](const QString& words) {
        painter.setPen(ink);
        painter.drawText(QRect(x, at.y(), width(), m.line), Qt::AlignLeft | Qt::AlignVCenter,
                         words);
        x += fontMetrics().horizontalAdvance(words) + 12;
    };
    for (const StepStyle& style : kSteps) {
        const auto& time = request.*style.step;
        if (!time)
            continue;
        const QRect swatch(x, at.y() + (m.line - kSwatch) / 2, kSwatch, kSwatch);
        fillStep(painter, swatch, style, dark);
        painter.setPen(ink);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        x += kSwatch + 4;
        put(stepName(style) + u' ' + ms(*time));
    }
    QString total = QStringLiteral("total ") + ms(request.total);
    if (!request.failedStep.empty())
        total += QStringLiteral(", failed at ") + text::qStringFromUtf8(request.failedStep);
    put(total);
}

void TCallTimeline::paintAxis(QPainter& painter, const Metrics& m) const {
    const QPalette& pal = palette();
    const double length = span();
    const double step = tickStep(length, m.plot.width());
    const int baseline = m.plot.bottom() + 2;
    painter.setPen(pal.color(QPalette::WindowText));
    painter.drawLine(m.plot.left(), baseline, m.plot.right(), baseline);
    for (double t = 0; t <= length * (1 + 1e-9); t += step) {
        const int x = m.plot.left() + static_cast<int>(std::lround(t / length * m.plot.width()));
        // A faint line through the rows helps read a bar's end against the axis.
        painter.setPen(QPen(pal.color(QPalette::Mid), 1, Qt::DotLine));
        painter.drawLine(x, m.plot.top(), x, baseline);
        painter.setPen(pal.color(QPalette::WindowText));
        painter.drawLine(x, baseline, x, baseline + 4);
        const QString label = tickLabel(t, step);
        const int w = fontMetrics().horizontalAdvance(label) + 1;
        // Centred under its tick, but never past the widget's edges ("0 ms" at the left).
        const int left = std::clamp(x - w / 2, kFrame, std::max(kFrame, width() - kFrame - w));
        painter.drawText(QRect(left, baseline + 5, w, m.line), Qt::AlignCenter, label);
    }
}

void TCallTimeline::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}

void TCallTimeline::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TCallTimeline::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace halvo::app
