/*
 * Draws a horizontal bar chart, one row per bar, with the label on the left, then the bar, then
 * its value. SetBars stores the data; sizes and rectangles are worked out from it, the font and
 * the current width whenever they are needed, so nothing has to be kept in step after a resize.
 * Painting and tooltips share the same row height, which keeps the pointer's row and the drawn row
 * the same.
 */
#include "gui/bar_chart.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace plk {
namespace {

constexpr int kGap = 6;
constexpr int kRowPadding = 6;
// The label column takes at most this share of the width.
constexpr double kMaxLabelShare = 0.4;
// Used for the minimum size only; BarRect can still go down to one pixel in a narrower widget.
constexpr int kMinBarWidth = 60;
constexpr int kLabelSlack = 4;

QString ValueText(std::uint64_t value) { return QString::number(value); }

}  // namespace

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
  // The fixed vertical policy holds the height to sizeHint, which grows with the number of bars.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BarChart::SetBars(std::vector<Bar> bars) {
  bars_ = std::move(bars);
  // The number of bars changes sizeHint, so the layout must ask again; a repaint alone would keep
  // the old height.
  updateGeometry();
  update();
}

int BarChart::RowHeight() const { return fontMetrics().height() + kRowPadding; }

// The widest label sets the column for all rows, up to the cap: a widget 320 pixels wide gives
// labels at most 128.
int BarChart::LabelWidth() const {
  int widest = 0;
  for (const Bar& bar : bars_)
    widest = std::max(widest, fontMetrics().horizontalAdvance(bar.label));
  // A little slack: eliding measures the text a little wider than
  // horizontalAdvance does.
  return std::min(widest + kLabelSlack, static_cast<int>(width() * kMaxLabelShare));
}

int BarChart::ValueWidth() const {
  int widest = 0;
  for (const Bar& bar : bars_) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(ValueText(bar.value)));
  }
  return widest;
}

QRect BarChart::RowRect(std::size_t index) const {
  return QRect(0, static_cast<int>(index) * RowHeight(), width(), RowHeight());
}

// Lengths are relative to the largest value. With width 320, labels 100 and values 30 wide, left
// is 106 and room 178, so 25 against a largest of 100 gets 45 pixels. A zero value returns an
// empty rectangle, which also keeps `largest` above zero in the division.
QRect BarChart::BarRect(std::size_t index) const {
  if (index >= bars_.size() || bars_[index].value == 0) return QRect();
  std::uint64_t largest = 0;
  for (const Bar& bar : bars_) largest = std::max(largest, bar.value);
  const int left = LabelWidth() + kGap;
  const int room = std::max(1, width() - left - kGap - ValueWidth());
  // At least one pixel, so that a small value next to a large one still
  // shows a bar.
  const double share = static_cast<double>(bars_[index].value) / static_cast<double>(largest);
  const int length = std::max(1, static_cast<int>(share * room + 0.5));
  const QRect row = RowRect(index);
  return QRect(left, row.top() + kRowPadding / 2, length, row.height() - kRowPadding);
}

QString BarChart::ShownLabel(std::size_t index) const {
  if (index >= bars_.size()) return QString();
  return fontMetrics().elidedText(bars_[index].label, Qt::ElideMiddle, LabelWidth());
}

QSize BarChart::sizeHint() const {
  // An empty chart still asks for the height of one row.
  return QSize(320, std::max<int>(1, static_cast<int>(bars_.size())) * RowHeight());
}

QSize BarChart::minimumSizeHint() const {
  // The values and a bar of some length must fit; labels are elided.
  const int width = ValueWidth() + 2 * kGap + kMinBarWidth +
                    fontMetrics().horizontalAdvance(QStringLiteral("www..."));
  return QSize(width, sizeHint().height());
}

void BarChart::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const int label_width = LabelWidth();
  for (std::size_t i = 0; i < bars_.size(); ++i) {
    const QRect row = RowRect(i);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, row.top(), label_width, row.height()),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, ShownLabel(i));
    const QRect bar = BarRect(i);
    // A row without a bar shows its value where the bar would have begun.
    int value_left = label_width + kGap;
    if (!bar.isEmpty()) {
      const QColor color =
          bars_[i].color.isValid() ? bars_[i].color : palette().color(QPalette::Highlight);
      painter.fillRect(bar, color);
      // QRect::right() is the last column inside the rectangle, hence the extra 1.
      value_left = bar.right() + 1 + kGap;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(value_left, row.top(), width() - value_left, row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ValueText(bars_[i].value));
  }
}

bool BarChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row_height = RowHeight();
    // Rows start at y = 0, so the division gives the row; -1 stands for no row and avoids dividing
    // by zero.
    const int index = row_height > 0 ? help->pos().y() / row_height : -1;
    if (index >= 0 && static_cast<std::size_t>(index) < bars_.size()) {
      const Bar& bar = bars_[static_cast<std::size_t>(index)];
      // The label comes from the list: shown escaped, never as markup.
      QToolTip::showText(
          help->globalPos(),
          QStringLiteral("<qt>%1: %2</qt>").arg(bar.label.toHtmlEscaped(), ValueText(bar.value)),
          this);
    } else {
      QToolTip::hideText();
      // An ignored tooltip event can go on to the parent widget.
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace plk
