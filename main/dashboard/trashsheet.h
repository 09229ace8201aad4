#pragma once
// The Trash sheet of the Storage tab: the Trash's size (measured each time the sheet opens),
// "Open Trash", and "Empty Trash", which only hands over to the Trash plan and its own question.
#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kv {

class ProminentButton;
class Spinner;

class TrashSheet : public QDialog {
    Q_OBJECT
public:
    explicit TrashSheet(QWidget* parent = nullptr);

    static constexpr int sheetWidth = 400;
    // Below this many bytes the Trash counts as empty.
    static constexpr double emptyBelow = 1000000;

    // bytes: none while measuring; failed: the size could not be read.
    void setMeasurement(std::optional<double> bytes, bool failed);
    // While an optimization runs nothing is emptied.
    void setOptimizing(bool optimizing);

    // The size as shown ("" while the spinner shows).
    QString sizeText() const;
    bool measuring() const;
    QPushButton* openButton() const { return open_; }
    QPushButton* emptyButton() const;
    QPushButton* closeButton() const { return close_; }

    // The size text for a measured Trash.
    static QString sizeTextFor(double bytes);

signals:
    void openTrashRequested();
    void emptyRequested();

private:
    void refresh();

    std::optional<double> bytes_;
    bool failed_ = false;
    bool optimizing_ = false;
    QStackedWidget* value_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* size_ = nullptr;
    QPushButton* open_ = nullptr;
    ProminentButton* empty_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace kv
