#pragma once
// The build queue's section of the Settings page: what it does, turning it on, updating and
// turning it off (the command file in ~/.local/bin), and the rules text for AI coding tools.
// Its file operations are short and run on the main thread.
#include "buildqueue/buildqueue.h"
#include "dashboard/formrows.h"

#include <QPointer>
#include <optional>

namespace kv {

class BuildQueueSection : public FormSection {
    Q_OBJECT
public:
    explicit BuildQueueSection(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    const std::optional<QString>& note() const { return note_; }
    const std::optional<QString>& copied() const { return copied_; }

    void turnOn();
    void update();
    void turnOff();
    void copyRules(const QString& tool);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runAndRefresh(BuildQueue::Result (*operation)());
    void showResult(BuildQueue::Result result);
    void rebuild();

    bool on_ = false;
    std::optional<QString> note_;
    std::optional<QString> copied_;
    QPointer<QWidget> content_;
};

} // namespace kv
