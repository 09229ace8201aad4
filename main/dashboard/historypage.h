#pragma once
// The History page: the optimization log (when, what was done, how swap, compressed memory and
// free disk changed) and the trend charts of the recorded samples. It only reads the store.
#include "dashboard/dashstore.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace kv {

class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(DashStore* store, QWidget* parent = nullptr);

    // What a cleanup did, in the UI language: the kinds named by its plan words, or for records
    // from before plan words were kept, the kinds whose Korean marker the note holds; else the note.
    static QString workText(const CleanRec& rec);
    // The log's time of a cleanup in the UI language: abbreviated month, day, hour and minute.
    static QString dateText(const QDateTime& date);

    // One change cell: a single line (the after value) when the record has no before value of
    // that measure, else the change with its colour and the from-to line.
    struct Delta {
        QString main;
        QColor color;
        QString fromTo; // empty for the single line
        bool single = false;
    };
    static Delta delta(std::optional<double> from, double to, bool goodWhenDown);
    // Changes smaller than this are shown as a dash: measurement noise, not a change.
    static constexpr double noiseBytes = 50000000;

private:
    void onField(const QString& name);
    void rebuild();
    QWidget* logCard();
    QWidget* logTable();

    DashStore* store_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
};

} // namespace kv
