// BarChart: a small horizontal bar chart drawn with QPainter - one row per
// bar, its label on the left, the bar scaled to the largest value, the value
// after it. The bars are drawn in the order given; a chart whose values are
// all 0 draws labels and values without bars.
//
// Labels are drawn as plain text (never as rich text) and elided when they
// are wider than the label column; the full label is the row's tool tip.
// The chart's height follows the number of bars; its width is the layout's.
//
// Interface thread only, like any widget.
#ifndef PLK_GUI_BAR_CHART_H_
#define PLK_GUI_BAR_CHART_H_

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace plk {

class BarChart : public QWidget {
  Q_OBJECT

 public:
  struct Bar {
    QString label;
    std::uint64_t value = 0;
    QColor color;  // invalid: the palette's highlight colour
  };

  explicit BarChart(QWidget* parent = nullptr);

  void SetBars(std::vector<Bar> bars);
  const std::vector<Bar>& bars() const { return bars_; }

  // Where bar `index` is drawn (empty for a value of 0, or an index out of
  // range), in the widget's coordinates at its present size.
  QRect BarRect(std::size_t index) const;
  // The label as drawn in row `index`, elided to fit.
  QString ShownLabel(std::size_t index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int RowHeight() const;
  int LabelWidth() const;
  int ValueWidth() const;
  QRect RowRect(std::size_t index) const;

  std::vector<Bar> bars_;
};

}  // namespace plk

#endif  // PLK_GUI_BAR_CHART_H_
