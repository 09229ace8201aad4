#pragma once
// The Tips page: six habit cards on its first tab, the nine help topics on its second. A help
// button elsewhere names a topic in the store (helpFocus); the page then shows that topic's card
// at the top of the view and outlines it for a moment.
#include "dashboard/dashstore.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <span>

class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace kv {

class TabTitleButton;

// One card of the Tips and Guide pages: a tinted symbol tile, a title and a body.
struct InfoItem {
    QString icon;
    QColor color;
    QString title;
    QString body;
};

class InfoCard : public QWidget {
    Q_OBJECT
public:
    InfoCard(const InfoItem& item, int minHeight, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A card's texts as written in the source: both languages, chosen when the items are made.
struct InfoRow {
    const char* icon;
    QColor (*color)();
    const char* titleEN;
    const char* titleKO;
    const char* bodyEN;
    const char* bodyKO;
};
QList<InfoItem> infoItems(std::span<const InfoRow> rows);

// A two-column grid of info cards, filled row by row.
QGridLayout* infoGrid(const QList<InfoItem>& items, int minHeight);
// The tinted square behind a card's symbol.
QWidget* symbolTile(const QString& icon, const QColor& color);

// The habit tips in the UI language, in their order.
QList<InfoItem> habitTips();

// A topic's card on the second tab, with the outline that marks the focused one.
class PrincipleCard : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal outline READ outline WRITE setOutline)
public:
    explicit PrincipleCard(int topic, QWidget* parent = nullptr);
    int topic() const { return topic_; }
    qreal outline() const { return outline_; }
    void setOutline(qreal value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int topic_;
    qreal outline_ = 0;
};

class TipsPage : public QWidget {
    Q_OBJECT
public:
    explicit TipsPage(DashStore* store, QWidget* parent = nullptr);

    std::optional<int> focus() const { return focus_; }
    QList<PrincipleCard*> principleCards() const { return cards_; }
    QList<InfoCard*> tipCards() const;
    QScrollArea* scrollArea() const { return scroll_; }
    QList<TabTitleButton*> tabButtons() const { return tabs_; }

    static constexpr int scrollDelayMs = 150;
    static constexpr int scrollMs = 250;
    static constexpr int outlineMs = 2500;

private:
    void onField(const QString& name);
    void rebuild(bool animated);
    void focusHelpTopic();
    void scrollToTopic(int topic);

    DashStore* store_;
    QScrollArea* scroll_ = nullptr;
    QList<TabTitleButton*> tabs_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<PrincipleCard*> cards_;
    std::optional<int> focus_;
};

} // namespace kv
