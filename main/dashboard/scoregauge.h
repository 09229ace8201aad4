#pragma once
// The comfort score dial: an open ring of 270 degrees with three faint bands, the value arc with
// its glow and tip dot, and in the middle the number, "/100", the band in words and, when a reboot
// is recommended, a short note. Score changes move over 0.6 s.
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace kv {

class ScoreGauge : public QWidget {
    Q_OBJECT
public:
    explicit ScoreGauge(QWidget* parent = nullptr);
    ScoreGauge(int score, bool reboot, QWidget* parent = nullptr);

    int score() const { return score_; }
    bool reboot() const { return reboot_; }
    // A change while the gauge is on screen animates; before that it shows the value at once.
    void setScore(int score);
    void setReboot(bool reboot);

    // The score in words, in the UI language.
    static QString bandLabel(int score);
    // Green from 70, orange from 40, red below.
    static QColor color(int score);

    // The fraction of the ring drawn as the value arc right now (0...1; moves during an animation).
    qreal shownFraction() const;
    QColor shownColor() const;
    bool animating() const { return anim_.state() == QAbstractAnimation::Running; }

    static constexpr qreal lw = 16;
    // The ring's stroke and glow reach past the dial's frame: this much room is kept left, right
    // and above it (the ring is open at the bottom). The dial is the largest square that fits.
    static constexpr int outset = 20;
    static constexpr int dial = 240;

    QSize sizeHint() const override { return QSize(dial + 2 * outset, dial + outset); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static qreal fractionOf(int score);

    int score_ = 100;
    bool reboot_ = false;
    qreal fromFraction_ = 1, toFraction_ = 1;
    QColor fromColor_, toColor_;
    qreal progress_ = 1;
    QVariantAnimation anim_;
};

} // namespace kv
