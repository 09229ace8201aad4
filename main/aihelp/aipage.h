#pragma once
// The AI page: the chat with its bubbles, the attachment chips, the note line and the composer
// with the count of questions left. Made afresh each time the page is selected; nothing of the
// chat is kept after it is left.
#include "aihelp/aichat.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kv {

class DashStore;

// Adds the AI page to the dashboard; the application calls it at launch.
void registerAIPage();

// One chat bubble: plain text (an answer is never read as markup), selectable, on a rounded fill;
// as wide as its text up to the room it is given.
class ChatBubble : public QLabel {
    Q_OBJECT
public:
    ChatBubble(const ChatMsg& msg, QWidget* parent = nullptr);
    bool mine() const { return mine_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mine_;
};

// The question field: grows from one to four lines; Return sends, Shift+Return starts a new line.
class QuestionField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit QuestionField(QWidget* parent = nullptr);
    static constexpr int maxLines = 4;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

class AIView : public QWidget {
    Q_OBJECT
public:
    explicit AIView(DashStore* store, QWidget* parent = nullptr);
    ~AIView() override;

    AIChat* chat() const { return chat_; }
    // What the file picker hands over: the chosen files, read off the main thread. Each shows as a
    // chip while it is read; removing that chip stops its reading.
    void addFiles(const QStringList& paths);
    bool reading() const { return reading_; }
    void openPicker();
    void takePrefill();

    // The parts tests look at; the message list is null while the page is not connected.
    QuestionField* field() const { return field_; }
    QToolButton* sendButton() const { return send_; }
    QToolButton* attachButton() const { return attach_; }
    QLabel* caption() const { return caption_; }
    QLabel* noteLabel() const { return note_; }
    QWidget* chipRow() const { return chipRow_; }
    QScrollArea* scroller() const { return scroll_; }

signals:
    // A pick of files has been read and applied (tests wait for it).
    void attachmentsRead();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildNotConnected(QVBoxLayout* layout);
    void buildMessages(QVBoxLayout* layout);
    void buildInputBar(QVBoxLayout* layout);
    void sync();
    void syncBubbles();
    void syncChips();
    void syncCaption();
    void send();
    void cancelReading(const QUuid& id);

    QPointer<DashStore> store_;
    AIChat* chat_;
    bool connected_ = false; // a relay is set: without one the composer only holds the question
    bool reading_ = false;
    // The files of the pick being read that the user has not removed.
    struct Pending {
        QUuid id;
        QString name;
        CancelFlag cancelled;
    };
    QList<Pending> pending_;
    int bubblesShown_ = 0;
    bool scrollPending_ = false;
    bool atBottom_ = true;
    QList<QUuid> chipIds_;

    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* messages_ = nullptr;
    QLabel* example_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
    QWidget* readingRow_ = nullptr;
    QLabel* note_ = nullptr;
    QToolButton* attach_ = nullptr;
    QuestionField* field_ = nullptr;
    QLabel* caption_ = nullptr;
    QToolButton* send_ = nullptr;
};

} // namespace kv
