#pragma once
// The chat state of the AI page and the rules that change it: sending one question at a time,
// handling its answer, and the attached files. It has no widgets, so the rules are tested alone;
// the page draws it and lives exactly as long as it does.
#include "aihelp/aigate.h"
#include "aihelp/attachtext.h"
#include "aihelp/relay.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace kv {

class DashStore;

// The one line of machine state that goes with every question, from the store's values now.
QString contextLine(const DashStore& store);

class AIChat : public QObject {
    Q_OBJECT
public:
    explicit AIChat(QObject* parent = nullptr) : QObject(parent) {}

    const QList<ChatMsg>& msgs() const { return msgs_; }
    const QList<Attach>& files() const { return files_; }
    const QString& input() const { return input_; }
    const QString& note() const { return note_; }
    bool sending() const { return sending_; }

    void setInput(const QString& text);

    // Sends the question in input with the attachments and the store's context line; at most one
    // request is under way. A question that cannot go out keeps its input and attachments.
    void send(const DashStore& store);

    // The read files of one pick, in the order chosen (readAttachments).
    void addAttachments(const AttachPick& pick);
    void removeAttachment(const QUuid& id);

signals:
    void changed();

private:
    void showOutcome(const ReplyOutcome& outcome);

    QList<ChatMsg> msgs_;
    QString input_;
    QList<Attach> files_;
    bool sending_ = false;
    QString note_;
};

} // namespace kv
