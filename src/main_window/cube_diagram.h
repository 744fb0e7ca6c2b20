#pragma once

#include "decoder/colour.h"
#include "main_window/cube_face.h"

#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <array>
#include <optional>

/// The cube diagram's drawing area. Everything is painted into a retained
/// image in 96-dpi coordinates; paintEvent only copies the exposed part of
/// it, so faces stay exactly as painted through covering, hiding and
/// minimising. The image has the screen's pixels: on a screen of device pixel
/// ratio 2 it has twice the pixels each way and is as sharp as the text. A
/// move to a screen of another ratio paints the faces anew, in the order they
/// were last painted, which gives the same picture.
class CubeDiagram : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Width = 225;
    static constexpr int Height = 209;

    explicit CubeDiagram(QWidget *parent = nullptr);

    /// Paints one face: fill, one-pixel outline and label, the label and
    /// outline black or white by the fill (LabelColour). Nothing is erased.
    void DrawFace(const CubeFace &face, Colour fill);

    /// The retained image, as the area shows it.
    const QImage &image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// A fresh image at the ratio, with every face painted so far painted
    /// again in the order of its last painting.
    void makeImage(qreal ratio);
    void paintFace(const CubeFace &face, Colour fill);

    /// The last fill of each face of CubeFaces, and when it was painted.
    std::array<std::optional<Colour>, CubeFaces.size()> m_fills{};
    std::array<quint64, CubeFaces.size()> m_paintedAt{};
    quint64 m_paints = 0;

    QImage m_image;
    QFont m_labelFont;
    QFontMetrics m_labelMetrics;
};
