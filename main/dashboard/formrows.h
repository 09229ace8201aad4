#pragma once
// The pieces of the Settings form: a switch, a group of rows on a rounded panel under a section
// header, and the two-line row label (a title and a caption that wraps instead of being cut).
#include <QAbstractButton>
#include <QWidget>

class QVBoxLayout;

namespace kv {

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(38, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A section of the form: its header above a panel whose rows are separated by thin lines.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    // A row of a captioned label with its control on the trailing side.
    QWidget* addControlRow(const QString& title, const QString& caption, QWidget* control);

protected:
    QVBoxLayout* rowsLayout() const { return rows_; }

private:
    QVBoxLayout* rows_;
    int count_ = 0;
};

// The title in the form's font and under it the caption, 12 pixels, secondary.
QWidget* captionedLabel(const QString& title, const QString& caption);

} // namespace kv
