/*
 * Shows the AI chat as a page whose widgets mirror an AIChat, which holds the messages, the input
 * text, the note and the attached files. Typing and clicks go to the chat, its changed signal
 * leads to sync(), and sync() redraws the widgets from that state. Picked files take a side route:
 * they are read in the background, appear as pending chips meanwhile, and are handed to the chat
 * together when the reading ends. Whether a relay is set is decided once, in the constructor;
 * without one the message list does not exist, so code that touches it has to look at connected_
 * first.
 */
#include "aihelp/aipage.h"

#include "core/handback.h"
#include "core/text/text.h"
#include "dashboard/dashhooks.h"
#include "dashboard/dashstore.h"
#include "dashboard/pageparts.h"
#include "dashboard/spinner.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace kv {
namespace {

constexpr int pageMargin = 30;
// The smallest empty strip kept beside a bubble, on the side away from its edge of the page.
constexpr int bubbleGap = 80;
constexpr int bubblePadH = 16;
constexpr int bubblePadV = 12;
constexpr qreal bubbleRadius = 18;

// The button is made without a parent; it gets one, and with it an owner, once the layout it is
// put in belongs to a widget.
QToolButton* symbolButton(const QString& symbol, int size, const QColor& tint) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, tint, size));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

// A capsule holding one attached file's name and its remove button.
class Chip : public QWidget {
public:
    explicit Chip(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half the height as the radius rounds the ends fully: a chip 26 pixels high gets corners
        // of 13.
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(path, ui::withAlpha(ui::gray(), 0.2));
    }
};

} // namespace

void registerAIPage() {
    // The action is ignored. A question meant for this page waits in the store's aiPrefill, and
    // the view fetches it from there.
    registerDashPage({DashTab::ai, [](DashStore* store, const DashAction&) { return new AIView(store); }});
}

// ---------------------------------------------------------------------------------------------

ChatBubble::ChatBubble(const ChatMsg& msg, QWidget* parent) : QLabel(parent), mine_(msg.mine) {
    setTextFormat(Qt::PlainText);
    setText(msg.text);
    setWordWrap(true);
    setFont(ui::font(15));
    setContentsMargins(bubblePadH, bubblePadV, bubblePadH, bubblePadV);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
    ui::setTextColor(this, mine_ ? QColor(Qt::white) : ui::primary());
    // As high as the wrapped text, never stretched by the list around it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A layout asks a label for heightForWidth only when its size policy carries this flag, so it
    // has to be set on the policy that replaces the old one.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setObjectName(mine_ ? QStringLiteral("mineBubble") : QStringLiteral("answerBubble"));
}

// As wide as the longest line of the text, so short answers make small bubbles; the layout
// narrows it (and the text wraps) when the row has less room.
QSize ChatBubble::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // A longest line of 200 pixels gives 200 + 2 * 16 + 2 = 234, two pixels more than the text and
    // its padding take.
    const int width = widest + 2 * bubblePadH + 2;
    return QSize(width, heightForWidth(width));
}

// The height comes from heightForWidth at the width the row gives; the minimum only keeps one line.
QSize ChatBubble::minimumSizeHint() const {
    // A long message may be squeezed down to 120 pixels, while one whose full width is 70 keeps
    // its 70. Without this cap a long line could push the column wider than the list, which has no
    // horizontal scroll bar.
    return QSize(qMin(sizeHint().width(), 120), QFontMetrics(font()).height() + 2 * bubblePadV);
}

void ChatBubble::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QLabel opens its own on the same widget; two active
        // painters on one widget are not allowed. The fill also has to come first, or it would
        // cover the text.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), bubbleRadius, bubbleRadius);
        painter.fillPath(path, mine_ ? ui::withAlpha(ui::accent(), 0.85) : ui::withAlpha(ui::gray(), 0.18));
    }
    QLabel::paintEvent(event);
}

// ---------------------------------------------------------------------------------------------

QuestionField::QuestionField(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(ui::font(15));
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(L(QStringLiteral("질문을 적어 주세요"), QStringLiteral("Ask a question")));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    // The size changes with every added or removed visual line, including those made by wrapping,
    // so the field follows the text without watching the keys.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &QuestionField::fitHeight);
    fitHeight();
}

void QuestionField::keyPressEvent(QKeyEvent* event) {
    // Shift is the one modifier looked at, so Ctrl+Return submits as well. Key_Enter is the key on
    // the number pad.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & Qt::ShiftModifier)) {
        // The event is not passed on to the base class, which would put a line break into the
        // question.
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void QuestionField::resizeEvent(QResizeEvent* event) {
    // The base class goes first because a new width wraps the text anew, and fitHeight() needs the
    // line count that results.
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

// The document's height counts visual lines here; past four the field scrolls.
void QuestionField::fitHeight() {
    const int count = int(document()->documentLayout()->documentSize().height());
    // An empty field still counts as one line, and a text of six visual lines is held to four.
    const int lines = qBound(1, count, maxLines);
    // A line of Hangul set in a fallback font is taller than the field's own font says.
    int lineHeight = fontMetrics().lineSpacing();
    // The first block's height is shared out over its lines: a block 66 high with three lines
    // gives 22. The larger of this and the font's own spacing is used.
    const QTextBlock first = document()->firstBlock();
    if (first.isValid() && first.lineCount() > 0)
        lineHeight = qMax(lineHeight, qCeil(blockBoundingRect(first).height() / first.lineCount()));
    // Two lines of 22 with a document margin of 2 and no contents margins give 44 + 4 + 2 = 50.
    const int height = lines * lineHeight + 2 * int(document()->documentMargin()) + contentsMargins().top() +
                       contentsMargins().bottom() + 2;
    // The bar stays off up to the fourth line, so it takes no width from a text that fits whole.
    setVerticalScrollBarPolicy(count > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Setting the height triggers resizeEvent(), which calls this method again; the comparison
    // ends that circle once the height is right.
    if (this->height() != height) setFixedHeight(height);
}

// ---------------------------------------------------------------------------------------------

AIView::AIView(DashStore* store, QWidget* parent) : QWidget(parent), store_(store), chat_(new AIChat(this)) {
    setObjectName(QStringLiteral("aiPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title =
        plainTextLabel(uiText(QStringLiteral("nav.ai")), ui::font(26, QFont::Bold, true), ui::primary());
    title->setObjectName(QStringLiteral("title"));
    title->setContentsMargins(pageMargin, pageMargin, pageMargin, 0);
    layout->addWidget(title);

    // Has to be settled before the build calls below and is not looked at again: an address set
    // later is noticed by the next page made, not by this one.
    connected_ = !AIGate::relayURL().isEmpty();
    if (connected_)
        buildMessages(layout);
    else
        buildNotConnected(layout);
    buildInputBar(layout);
    // Connected only after the widgets are built, since sync() uses them without checking for
    // null.
    connect(chat_, &AIChat::changed, this, &AIView::sync);
    // Without a store the page still shows, but it neither takes a prefilled question nor sends.
    if (store_) {
        connect(store_, &DashStore::fieldChanged, this, [this](const QString& name) {
            if (name == u"aiPrefill") takePrefill();
        });
    }
    // The period can roll over while the page is open.
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, &AIView::syncCaption);
    tick->start(30000);
    sync();
    // A question stored before this view existed has had its change signal already, so it is
    // fetched here once.
    takePrefill();
}

// Leaves scroll_, messages_, example_ and spinner_ null. The equal stretches above and below keep
// the icon and its text in the middle.
void AIView::buildNotConnected(QVBoxLayout* layout) {
    layout->addStretch(1);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("notConnectedIcon"));
    icon->setPixmap(symbolPixmap(QStringLiteral("hourglass"), ui::secondary(), 44, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(14);
    auto* text = plainTextLabel(L(QStringLiteral("상담 서버를 연결하는 중입니다"),
                                  QStringLiteral("The AI server is not connected yet")),
                                ui::font(20, QFont::DemiBold), ui::primary(), true);
    text->setObjectName(QStringLiteral("notConnected"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch(1);
}

void AIView::buildMessages(QVBoxLayout* layout) {
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("messages"));
    // The column takes the width of the viewport, which is what makes long bubbles wrap.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    messages_ = new QVBoxLayout(column);
    messages_->setContentsMargins(pageMargin, 14, pageMargin, 14);
    messages_->setSpacing(14);
    example_ = plainTextLabel(
        L(QStringLiteral("예) 메모리 압박이 자꾸 빨간색이 돼요. 첨부한 스크린샷을 보고 이유를 알려 주세요."),
          QStringLiteral("e.g. Pressure keeps turning red. Please read my screenshot and tell me why.")),
        ui::font(15), ui::secondary(), true);
    example_->setObjectName(QStringLiteral("example"));
    example_->setContentsMargins(0, 10, 0, 0);
    messages_->addWidget(example_);
    spinner_ = new Spinner(16);
    spinner_->setObjectName(QStringLiteral("sendingSpinner"));
    auto* spinnerRow = new QHBoxLayout;
    spinnerRow->setContentsMargins(6, 0, 0, 0);
    spinnerRow->addWidget(spinner_);
    spinnerRow->addStretch(1);
    messages_->addLayout(spinnerRow);
    // The spinner row and this stretch have to stay the last two items: syncBubbles() finds the
    // place for new messages by counting back from the end.
    messages_->addStretch(1);
    scroll_->setWidget(column);
    // A list read to its end stays at its end when it grows or the window is resized.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { atBottom_ = value >= scroll_->verticalScrollBar()->maximum() - 2; });
    // When the maximum grows from 300 to 420 the value stays at 300 and atBottom_ still tells what
    // held before, so the bar moves on to 420. A reader who had scrolled up to 100 stays there,
    // unless new messages are waiting to be scrolled to.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (scrollPending_ || atBottom_) scroll_->verticalScrollBar()->setValue(max);
    });
    layout->addWidget(scroll_, 1);
}

// Built with or without a relay, so the field, the buttons and the labels made here exist whenever
// sync() runs.
void AIView::buildInputBar(QVBoxLayout* layout) {
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, ui::withAlpha(ui::primary(), 0.12));
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("inputBar"));
    auto* input = new QVBoxLayout(bar);
    input->setContentsMargins(pageMargin, 16, pageMargin, 16);
    input->setSpacing(10);

    // A widget rather than a bare layout, so that the whole row can be hidden when there are no
    // chips.
    chipRow_ = new QWidget;
    chipRow_->setObjectName(QStringLiteral("chips"));
    chips_ = new QHBoxLayout(chipRow_);
    chips_->setContentsMargins(0, 0, 0, 0);
    input->addWidget(chipRow_);

    readingRow_ = new QWidget;
    auto* readingLayout = new QHBoxLayout(readingRow_);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    readingLayout->setSpacing(8);
    readingLayout->addWidget(new Spinner(16));
    auto* readingText = plainTextLabel(
        L(QStringLiteral("첨부 파일에서 글을 읽는 중…"), QStringLiteral("Reading the attached files…")),
        ui::font(13), ui::secondary());
    readingLayout->addWidget(readingText);
    readingLayout->addStretch(1);
    input->addWidget(readingRow_);

    note_ = plainTextLabel(QString(), ui::font(13), ui::orange(), true);
    note_->setObjectName(QStringLiteral("note"));
    input->addWidget(note_);

    auto* composer = new QHBoxLayout;
    composer->setSpacing(10);
    attach_ = symbolButton(QStringLiteral("paperclip"), 17, ui::secondary());
    attach_->setObjectName(QStringLiteral("attach"));
    attach_->setToolTip(
        L(QStringLiteral("스크린샷, 텍스트, PDF 첨부"), QStringLiteral("Attach screenshot, text or PDF")));
    connect(attach_, &QToolButton::clicked, this, &AIView::openPicker);
    composer->addWidget(attach_);
    field_ = new QuestionField;
    field_->setObjectName(QStringLiteral("question"));
    // Every edit goes to the chat at once; the way back is in sync(), which silences the field
    // while it writes.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] { chat_->setInput(field_->toPlainText()); });
    connect(field_, &QuestionField::submitted, this, &AIView::send);
    composer->addWidget(field_, 1);
    caption_ = plainTextLabel(QString(), ui::font(12), ui::secondary());
    caption_->setObjectName(QStringLiteral("caption"));
    composer->addWidget(caption_);
    send_ = symbolButton(QStringLiteral("arrow.up.circle.fill"), 26, ui::accent());
    send_->setObjectName(QStringLiteral("send"));
    connect(send_, &QToolButton::clicked, this, &AIView::send);
    composer->addWidget(send_);
    input->addLayout(composer);
    layout->addWidget(bar);
}

void AIView::send() {
    // Return gets here even when the send button is disabled, so the conditions are tested again.
    // During a reading nothing goes out, because the picked files are not in the chat yet.
    if (!store_ || reading_ || !connected_) return;
    chat_->send(*store_);
}

void AIView::takePrefill() {
    if (!store_) return;
    const std::optional<QString> prefill = store_->aiPrefill();
    if (!prefill) return;
    // Emptied before the question is used, so that a further call, such as one set off by this
    // change, finds nothing and the question is taken once.
    store_->setAiPrefill(std::nullopt);
    field_->setPlainText(*prefill);
    // send() passes no text along, so the chat's own input has to hold the question before the
    // call.
    chat_->setInput(*prefill);
    // Without a relay nothing is sent and the question stays in the field instead of being lost.
    send();
}

void AIView::openPicker() {
    // The dialog is a child of the page and deletes itself on closing, so finding one means a
    // picker is already there.
    if (reading_ || findChild<QFileDialog*>()) return;
    auto* dialog =
        new QFileDialog(this, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(attachmentNameFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, &AIView::addFiles);
    // Returns at once; the chosen files arrive later through filesSelected, and a dismissed dialog
    // adds nothing.
    dialog->open();
}

void AIView::addFiles(const QStringList& paths) {
    if (paths.isEmpty() || reading_ || !connected_) return;
    // Holds off another pick and any sending until the result is in.
    reading_ = true;
    QList<CancelFlag> flags;
    for (const QString& path : paths) {
        // The pending chip and the worker share one flag per file. The order matters:
        // readAttachments() takes the flag at the same index as the path.
        flags << std::make_shared<std::atomic<bool>>(false);
        pending_.append({QUuid::createUuid(), QFileInfo(path).fileName(), flags.last()});
    }
    sync();
    // Recognising a screenshot takes seconds: it runs on the pool and the page takes the result
    // only if it still exists.
    const int attached = int(chat_->files().size());
    // The worker gets copies of the paths, the count and the flags and touches no member of the
    // page, which stays with the main thread.
    runInBackground(
        this, [paths, attached, flags] { return readAttachments(paths, attached, flags); },
        [this](const AttachPick& pick) {
            reading_ = false;
            // Emptied before the files are handed over: if the chat reports a change during that
            // call, sync() would otherwise draw each file both as attached and as pending.
            pending_.clear();
            chat_->addAttachments(pick);
            sync();
            emit attachmentsRead();
        });
}

// Stops one file; the others of the pick are read on. reading_ stays true until the whole pick
// comes back, even when the last pending chip has been removed.
void AIView::cancelReading(const QUuid& id) {
    pending_.removeIf([&](const Pending& file) {
        if (file.id != id) return false;
        *file.cancelled = true;
        return true;
    });
    sync();
}

AIView::~AIView() {
    // A page that is left lets go of what it was still reading.
    for (const Pending& file : std::as_const(pending_))
        *file.cancelled = true;
}

void AIView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the page (not a minimised window) lets go of a question handed over to it.
    if (!event->spontaneous() && store_ && store_->aiPrefill()) store_->setAiPrefill(std::nullopt);
}

void AIView::sync() {
    // Writing only on a difference keeps the cursor and the undo history while the user types,
    // since setPlainText() resets both.
    if (field_->toPlainText() != chat_->input()) {
        // Keeps textChanged from sending the same text back to the chat. The document's layout is
        // another object and is not silenced, so the field's height still follows.
        const QSignalBlocker block(field_);
        field_->setPlainText(chat_->input());
        field_->moveCursor(QTextCursor::End);
    }
    if (connected_) {
        syncBubbles();
        spinner_->setVisible(chat_->sending());
    }
    syncChips();
    note_->setText(chat_->note());
    note_->setVisible(!chat_->note().isEmpty());
    readingRow_->setVisible(reading_);
    attach_->setEnabled(connected_ && !reading_);
    // A question of nothing but spaces and line breaks leaves the button disabled.
    send_->setEnabled(connected_ && !chat_->sending() && !reading_ && !chat_->input().trimmed().isEmpty());
    caption_->setVisible(connected_);
    syncCaption();
}

void AIView::syncBubbles() {
    const QList<ChatMsg>& msgs = chat_->msgs();
    example_->setVisible(msgs.isEmpty());
    // bubblesShown_ is the number of messages that already have a row: with two shown and three in
    // the chat, only msgs[2] is added below.
    if (bubblesShown_ == msgs.size()) return;
    // Messages are only ever appended; the new ones go above the spinner row.
    for (qsizetype i = bubblesShown_; i < msgs.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        auto* bubble = new ChatBubble(msgs[i]);
        if (bubble->mine()) {
            // The spacer comes first for the user's question and pushes it to the right; for an
            // answer it comes last, leaving the bubble at the left.
            row->addSpacerItem(
                new QSpacerItem(bubbleGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
            row->addWidget(bubble);
        } else {
            row->addWidget(bubble);
            row->addSpacerItem(
                new QSpacerItem(bubbleGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
        }
        // At first the layout holds the example, the spinner row and the stretch, so the count is
        // 3 and the row goes in at index 1. The next one finds 4 and goes in at 2, below it.
        messages_->insertLayout(messages_->count() - 2, row);
    }
    bubblesShown_ = int(msgs.size());
    // New messages scroll the list to its end even if the reader had scrolled up. The new rows get
    // their height only later, so the range handler follows until the timer has run, and the timer
    // makes the last move.
    scrollPending_ = true;
    QTimer::singleShot(0, this, [this] {
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
        scrollPending_ = false;
    });
}

void AIView::syncChips() {
    // The attached files, then those of the pick still being read.
    struct Entry {
        QUuid id;
        QString name;
        bool pending;
    };
    QList<Entry> entries;
    for (const Attach& file : chat_->files())
        entries.append({file.id, file.name, false});
    for (const Pending& file : std::as_const(pending_))
        entries.append({file.id, file.name, true});
    QList<QUuid> ids;
    for (const Entry& entry : std::as_const(entries))
        ids << entry.id;
    // On the first call both id lists may be empty; the empty layout then lets the code go on, so
    // that the row gets hidden.
    if (ids == chipIds_ && chips_->count() > 0) return; // typing leaves the chips alone
    chipIds_ = ids;
    // takeAt() hands over the item but not its widget, so both are deleted. The stretch has no
    // widget, and deleting null does nothing.
    while (QLayoutItem* item = chips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    chipRow_->setVisible(!entries.isEmpty());
    for (const Entry& entry : std::as_const(entries)) {
        auto* chip = new Chip;
        chip->setObjectName(entry.pending ? QStringLiteral("pendingChip") : QStringLiteral("chip"));
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(10, 5, 10, 5);
        layout->setSpacing(6);
        auto* clip = new QLabel;
        clip->setPixmap(symbolPixmap(QStringLiteral("paperclip"), ui::secondary(), 13, devicePixelRatioF()));
        layout->addWidget(clip);
        auto* name =
            plainTextLabel(entry.name, ui::font(13), entry.pending ? ui::secondary() : ui::primary());
        name->setObjectName(QStringLiteral("chipName"));
        layout->addWidget(name);
        auto* remove = symbolButton(QStringLiteral("xmark.circle.fill"), 13, ui::secondary());
        remove->setObjectName(QStringLiteral("removeChip"));
        // Copied because entries is gone when the click comes. Should the pick finish before a
        // queued click is handled, cancelReading() finds no such id and merely syncs.
        const QUuid id = entry.id;
        // Queued: the button is deleted when the chips are drawn again.
        connect(
            remove, &QToolButton::clicked, this,
            [this, id, pending = entry.pending] {
                if (pending)
                    cancelReading(id);
                else
                    chat_->removeAttachment(id);
            },
            Qt::QueuedConnection);
        layout->addWidget(remove);
        chips_->addWidget(chip);
    }
    // Keeps the chips at the left and leaves the layout with at least one item, which the early
    // return above relies on.
    chips_->addStretch(1);
}

void AIView::syncCaption() {
    if (!connected_) return;
    const int allowance = AIGate::maxQuestions();
    // With an allowance of 10, three used questions show 7/10, and twelve, possible after the
    // allowance was lowered, show 0/10.
    const int left = qMax(0, allowance - AIGate::usedCount());
    caption_->setText(QString::number(left) + QLatin1Char('/') + QString::number(allowance));
    caption_->setToolTip(
        AIGate::monthly()
            ? L(QStringLiteral("이번 달 남은 질문 수"), QStringLiteral("Questions left this month"))
            : L(QStringLiteral("오늘 남은 질문 수"), QStringLiteral("Questions left today")));
}

} // namespace kv
