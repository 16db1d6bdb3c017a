#pragma once
// A paint device that draws nothing and keeps the texts drawn on it, each
// with the point it was drawn at: what a printed or previewed page says is
// read back from it, in the words drawn rather than in pixels.
#include <QColor>
#include <QPaintDevice>
#include <QPointF>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class TQvTextRecorder : public QPaintDevice {
public:
    struct TText {
        QPointF At; // in device pixels
        QString Text;
        QColor Color; // the pen's
    };

    // A page of size device pixels at dpi dots per inch.
    TQvTextRecorder(QSize size, int dpi);
    ~TQvTextRecorder() override;

    // In the order drawn.
    const std::vector<TText>& Texts() const;
    // Some text drawn is exactly text.
    bool Holds(const QString& text) const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class TEngine;
    std::unique_ptr<TEngine> FEngine;
    QSize FSize;
    int FDpi;
};
