/*
 * Carries a question from the composer to the relay and its answer back into the chat. send checks
 * the text, the quota and the address, builds the request from the attachments, recent messages
 * and machine state, and empties the composer; the callback later passes the reply through
 * interpretReply, counts an answered question and shows the result. The sending_ flag spans that
 * gap and blocks a second question. Listeners learn of new state through changed().
 */
#include "aihelp/aichat.h"

#include "core/levels.h"
#include "core/text/text.h"
#include "dashboard/dashstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kv {
namespace {

// Each request repeats at most the last six messages, each cut to 600 graphemes, so its size does
// not grow with the length of the chat.
constexpr int historyMessages = 6;
constexpr int historyChars = 600;

QString attachmentLabel() {
    return QStringLiteral("[첨부 "); // the relay reads this label in every language
}

QString failureNote(const QString& name) {
    if (isKorean())
        return QStringLiteral("「") + name +
               QStringLiteral("」에서 글을 읽지 못했거나 파일이 너무 큽니다(8MB 이하).");
    return translate(QStringLiteral("Could not read text from this file, or it is too large (8 MB max)."));
}

QString limitNote() {
    const QString n = QString::number(AIGate::maxAttachments);
    if (isKorean()) return QStringLiteral("첨부는 최대 ") + n + QStringLiteral("개입니다.");
    return localizedFormat(QStringLiteral("Up to %@ attachments."), n);
}

QString badAddressText() {
    return L(
        QStringLiteral("상담 서버 주소가 올바르지 않아 질문을 보내지 못했습니다. 적은 질문과 첨부 파일은 "
                       "그대로 있습니다."),
        QStringLiteral("The AI server address is not valid, so the question was not sent. Your question and "
                       "attachments are kept."));
}

} // namespace

QString contextLine(const DashStore& store) {
    const int level = store.levelRaw();
    // Every level other than 0 and 1, a negative one included, becomes 2, so the index stays
    // within the three words below.
    const int word = level == 0 ? 0 : level == 1 ? 1 : 2;
    const QString hero = store.heroRaw() + QLatin1Char(' ') + formatBytes(store.heroBytes());
    const QString swap = formatBytes(store.swapRecent());
    const QString disk = formatBytes(store.diskNow());
    const QString compressed = formatBytes(store.compressed());
    // Only Korean gets its own words; every other language sends the English line untranslated.
    if (isKorean()) {
        static const char* const words[] = {"여유", "빠듯", "압박 큼"};
        return QStringLiteral("상태=") + QString::fromUtf8(words[word]) + QStringLiteral(", 최대 요소=") +
               hero + QStringLiteral(", 스왑 쓰기(5분)=") + swap + QStringLiteral(", 디스크 여유=") + disk +
               QStringLiteral(", 압축 메모리=") + compressed;
    }
    static const char* const words[] = {"comfortable", "getting tight", "under pressure"};
    return QStringLiteral("state=") + QString::fromLatin1(words[word]) + QStringLiteral(", largest=") + hero +
           QStringLiteral(", swap writes (5 min)=") + swap + QStringLiteral(", disk free=") + disk +
           QStringLiteral(", compressed memory=") + compressed;
}

void AIChat::setInput(const QString& text) {
    // Setting the same text emits nothing, so a listener that writes its text back on changed()
    // does not loop.
    if (input_ == text) return;
    input_ = text;
    emit changed();
}

void AIChat::send(const DashStore& store) {
    // Trimming comes before the cut, so surrounding blanks do not use up the question's length.
    const QString q = firstGraphemes(input_.trimmed(), AIGate::maxQuestionChars);
    if (q.isEmpty() || sending_) return;
    // usedCount also starts a new period when one is due, so a quota used up yesterday does not
    // block today's first question.
    if (AIGate::usedCount() >= AIGate::maxQuestions()) {
        note_ = AIGate::quotaMessage();
        emit changed();
        return;
    }
    // Checked before anything is cleared, so a question that cannot go out is not lost.
    const std::optional<QUrl> url = AIGate::relayEndpoint(AIGate::relayURL());
    if (!url) {
        msgs_.append(ChatMsg(false, badAddressText()));
        emit changed();
        return;
    }

    QString attachments;
    // One allowance is shared by the files in their order; labels and names are not charged to it.
    // If it were 1,000, files of 700, 500 and 200 graphemes would send 700, then 300, and the
    // third would be left out.
    int budget = AIGate::maxExtractedChars;
    for (const Attach& file : std::as_const(files_)) {
        const QString part = firstGraphemes(file.text, budget);
        attachments += attachmentLabel() + file.name + QStringLiteral("]\n") + part + QLatin1Char('\n');
        budget -= graphemeCount(part);
        if (budget <= 0) break;
    }

    // The chat shows only the names of the attachments. Since the history is built from these
    // messages, a file's text goes out with its own question and is not repeated with later ones.
    QString bubble = q;
    if (!files_.isEmpty()) {
        QStringList names;
        for (const Attach& file : std::as_const(files_))
            names << file.name;
        bubble += QStringLiteral("\n📎 ") + names.join(QStringLiteral(", "));
    }

    QJsonArray history;
    // With ten messages this starts at index 4, with three at 0. The new question is appended only
    // after this loop, so it does not appear both here and as the question itself.
    for (qsizetype i = qMax<qsizetype>(0, msgs_.size() - historyMessages); i < msgs_.size(); ++i) {
        const ChatMsg& msg = msgs_[i];
        history.append(QJsonObject{
            {QStringLiteral("role"), msg.mine ? QStringLiteral("user") : QStringLiteral("assistant")},
            {QStringLiteral("content"), firstGraphemes(msg.text, historyChars)},
        });
    }
    const QJsonObject body{
        {QStringLiteral("device"), AIGate::deviceId()}, {QStringLiteral("question"), q},
        {QStringLiteral("attachments"), attachments},   {QStringLiteral("context"), contextLine(store)},
        {QStringLiteral("history"), history},           {QStringLiteral("lang"), currentLanguage()},
    };
    const QByteArray request = QJsonDocument(body).toJson(QJsonDocument::Compact);

    msgs_.append(ChatMsg(true, bubble));
    // The members are emptied before the answer arrives, so the callback needs its own copies to
    // give the question back.
    const QString sentInput = input_;
    const QList<Attach> sentFiles = files_;
    input_.clear();
    files_.clear();
    note_.clear();
    // Set before changed() is emitted, so a listener that calls send from that signal is turned
    // away.
    sending_ = true;
    emit changed();

    // The count is kept even when the page is gone by the time the answer comes; the chat itself
    // is touched only while it exists.
    postToRelay(*url, request,
                [chat = QPointer<AIChat>(this), sentInput, sentFiles](std::optional<QByteArray> data) {
                    const ReplyOutcome outcome = interpretReply(data);
                    // Only an answered question uses up the quota; a failed one can be sent again
                    // at no cost.
                    if (outcome.answered) AIGate::recordUse();
                    // QPointer becomes null when the chat is destroyed, so a late reply does not
                    // reach a dead object.
                    if (!chat) return;
                    chat->showOutcome(outcome);
                    // An unanswered question comes back to the composer, unless something new was begun.
                    if (!outcome.answered && chat->input_.isEmpty() && chat->files_.isEmpty()) {
                        chat->input_ = sentInput;
                        chat->files_ = sentFiles;
                        emit chat->changed();
                    }
                });
}

// Ends the wait for answers and failures alike; without the reset, send would refuse every later
// question.
void AIChat::showOutcome(const ReplyOutcome& outcome) {
    sending_ = false;
    msgs_.append(ChatMsg(false, outcome.text));
    emit changed();
}

void AIChat::addAttachments(const AttachPick& pick) {
    for (const AttachPick::File& file : pick.files) {
        if (file.cancelled) continue;
        // Checked before each file, so a pick that goes past the limit keeps the files that fitted
        // and drops the rest. This return skips the signal at the end, hence the one here.
        if (files_.size() >= AIGate::maxAttachments) {
            note_ = limitNote();
            emit changed();
            return;
        }
        // A file with nothing but blanks is treated as unreadable. The note follows the last file
        // handled: a good file clears the note a bad one left before it.
        if (file.text && !file.text->trimmed().isEmpty()) {
            files_.append(Attach(file.name, *file.text));
            note_.clear();
        } else {
            note_ = failureNote(file.name);
        }
    }
    // Comes after the loop so that the limit takes precedence over a note about a single file.
    if (pick.limitReached) note_ = limitNote();
    emit changed();
}

void AIChat::removeAttachment(const QUuid& id) {
    // An id that is not in the list removes nothing.
    files_.removeIf([&](const Attach& file) { return file.id == id; });
    emit changed();
}

} // namespace kv
