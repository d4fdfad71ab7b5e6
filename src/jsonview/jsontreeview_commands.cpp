// The tree view's copy and folding commands and its context menu.
#include "halvo/jsonview/jsontreeview.h"

#include "halvo/json/json_value_text.h"
#include "json_node_path.h"

#include "halvo/qt_commands/widget_commands.h"
#include "halvo/text/qt_units.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>

using halvo::json::jsonValueTextLength;
using halvo::json::writeJsonValueText;
using halvo::jsonview::jsonPathOfNode;
using halvo::jsonview::jsonValueOfNode;
using halvo::jsonview::TJsonNodePath;
using halvo::jsonview::TTreeNode;

namespace {

QAction* makeCommand(QWidget* owner, const QString& text, const QKeySequence& keys) {
    return halvo::qt_commands::addWidgetCommand(owner, text, {keys});
}

void putOnClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

void TJSONTreeView::createCommands() {
    FCopyAction = makeCommand(this, QStringLiteral("Copy"), QKeySequence::Copy);
    FCopyValueAction = makeCommand(this, QStringLiteral("Copy value"),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    FCopyPathAction = makeCommand(this, QStringLiteral("Copy path"),
                                  QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    FExpandAllAction = makeCommand(this, QStringLiteral("Expand all"),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right));
    FCollapseAllAction = makeCommand(this, QStringLiteral("Collapse all"),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left));
    // Ctrl+F belongs to the whole window, not only to the focused view: a user who has just
    // called looks for something in the reply from wherever the focus is. A hidden view's
    // action does not fire, so no reply shown means no find.
    FFindAction = makeCommand(this, QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    FFindAction->setShortcutContext(Qt::WindowShortcut);
    // Levels 1 to 5: deeper than that a reply is read by expanding what is there.
    FLevelMenu = new QMenu(QStringLiteral("Expand to level"), this);
    for (int level = 1; level <= 5; ++level) {
        QAction* action =
            makeCommand(this, QString::number(level), QKeySequence(Qt::CTRL | (Qt::Key_0 + level)));
        // Only while the view itself has the focus: a digit with Ctrl in the find field is the
        // field's.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, level] {
            expandToLevel(level);
            notifyAccessibleDone(QStringLiteral("Expanded to level %1").arg(level));
        });
        FLevelMenu->addAction(action);
    }
    connect(FCopyAction, &QAction::triggered, this, &TJSONTreeView::copySelectedText);
    connect(FCopyValueAction, &QAction::triggered, this, &TJSONTreeView::copySelectedValue);
    connect(FCopyPathAction, &QAction::triggered, this, &TJSONTreeView::copySelectedPath);
    connect(FExpandAllAction, &QAction::triggered, this, [this] {
        FullExpand();
        notifyAccessibleDone(QStringLiteral("All expanded"));
    });
    connect(FCollapseAllAction, &QAction::triggered, this, [this] {
        collapseAll();
        notifyAccessibleDone(QStringLiteral("All collapsed"));
    });
    connect(FFindAction, &QAction::triggered, this, &TJSONTreeView::findRequested);

    FMenu = new QMenu(this);
    FMenu->addAction(FCopyAction);
    FMenu->addAction(FCopyValueAction);
    FMenu->addAction(FCopyPathAction);
    FMenu->addSeparator();
    FMenu->addAction(FFindAction);
    FMenu->addSeparator();
    FMenu->addAction(FExpandAllAction);
    FMenu->addAction(FCollapseAllAction);
    FMenu->addMenu(FLevelMenu);
    connect(FMenu, &QMenu::aboutToShow, this, &TJSONTreeView::updateCommands);
}

void TJSONTreeView::updateCommands() {
    const TTreeNode node = selected();
    const bool fromValue = node && jsonValueOfNode(FItems.source(), node.id()) != nullptr;
    FCopyAction->setEnabled(static_cast<bool>(node));
    FCopyValueAction->setEnabled(fromValue);
    FCopyPathAction->setEnabled(fromValue);
    bool repeated = false;
    if (fromValue)
        selectedPath(&repeated);
    // A path through a repeated name reaches the first member of that name, not this node.
    FCopyPathAction->setText(repeated
                                 ? QStringLiteral("Copy path (to the first of a repeated name)")
                                 : QStringLiteral("Copy path"));
    // Under a filter nothing folds.
    const bool folds = FItems.Count() > 0 && !rowFilterOn();
    FExpandAllAction->setEnabled(folds);
    FCollapseAllAction->setEnabled(folds);
    FLevelMenu->menuAction()->setEnabled(folds);
}

QString TJSONTreeView::selectedValueText() const {
    const TTreeNode node = selected();
    if (!node)
        return QString();
    const TJSONValue* value = jsonValueOfNode(FItems.source(), node.id());
    if (!value)
        return QString();
    // Written straight into the string the clipboard takes: no second copy of a large reply.
    QString text(static_cast<qsizetype>(jsonValueTextLength(*value)), Qt::Uninitialized);
    writeJsonValueText(*value, halvo::text::writableUnitsOf(text));
    return text;
}

QString TJSONTreeView::selectedPath(bool* leadsToFirstOfRepeatedName) const {
    if (leadsToFirstOfRepeatedName)
        *leadsToFirstOfRepeatedName = false;
    const TTreeNode node = selected();
    if (!node)
        return QString();
    const std::optional<TJsonNodePath> path = jsonPathOfNode(FItems.source(), node.id());
    if (!path)
        return QString();
    if (leadsToFirstOfRepeatedName)
        *leadsToFirstOfRepeatedName = path->leadsToFirstOfRepeatedName;
    return halvo::text::qStringFromUnits(path->text);
}

void TJSONTreeView::copySelectedText() {
    if (const TTreeNode node = selected())
        putOnClipboard(node.text());
}

void TJSONTreeView::copySelectedValue() {
    const TTreeNode node = selected();
    if (node && jsonValueOfNode(FItems.source(), node.id()))
        putOnClipboard(selectedValueText());
}

void TJSONTreeView::copySelectedPath() {
    const QString path = selectedPath();
    if (!path.isEmpty())
        putOnClipboard(path);
}

void TJSONTreeView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at;
    if (event->reason() == QContextMenuEvent::Mouse) {
        // A right click makes the row under it current, as a left click does.
        const QPoint inViewport = viewport()->mapFrom(this, event->pos());
        if (const TTreeNode node = nodeAt(inViewport))
            setSelected(node);
        at = event->globalPos();
    } else {
        const QRect row = visualRect(selected());
        at = viewport()->mapToGlobal(row.isEmpty() ? QPoint(0, 0) : row.bottomLeft());
    }
    // What a command did before is old news once the menu is back; one chosen in it tells anew.
    FAccessibleNote.clear();
    // Not exec(): the menu runs in the window's own event loop, so nothing waits inside here.
    // The Menu key arrives here, not through the key handler (the platform makes it a menu
    // event first): it too opens on the first command, so a screen reader has an item to say.
    halvo::qt_commands::popupCommandMenu(FMenu, at, event->reason());
    event->accept();
}
