// TJSONTreeView: a tree view that shows the root value of a bound TJSONDocument as text nodes,
// one per value, with optional child counts and size estimates on container nodes, fully
// expanded after each load. The header is hidden; all rows have the height of one text line.
//
// Error contract: LoadJson throws EUnknownJsonValueDescendant for a value of no known kind (not
// produced by the parse) and std::bad_alloc when memory runs out; nodes added before stay.
// The view never owns its document and forgets it as soon as the document is destroyed.
#pragma once

#include "jsondoc.h"
#include "tree_nodes.h"

#include <QMetaObject>
#include <QPointer>
#include <QTreeView>

class TJSONTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit TJSONTreeView(QWidget* AOwner = nullptr);
    ~TJSONTreeView() override;

    TJSONDocument* JSONDocument() const { return FJSONDocument.data(); }
    // Binds D (not owned). A different document clears the nodes and, when active, loads them.
    void setJSONDocument(TJSONDocument* D);

    bool VisibleChildrenCounts() const { return FVisibleChildrenCounts; }
    void setVisibleChildrenCounts(bool Value);
    bool VisibleByteSizes() const { return FVisibleByteSizes; }
    void setVisibleByteSizes(bool Value);

    // Removes every node.
    void ClearAll();
    // Rebuilds all nodes from the bound document and expands them.
    void LoadJson();
    // Expands every node.
    void FullExpand();

    TTreeNodes& Items() { return *FItems; }
    const TTreeNodes& Items() const { return *FItems; }

    // Horizontal distance between levels, in pixels.
    int Indent() const { return indentation(); }
    void setIndent(int Value) { setIndentation(Value); }

private:
    void DocumentDestroyed();

    TTreeNodes* FItems;
    QPointer<TJSONDocument> FJSONDocument;
    QMetaObject::Connection FDocumentConnection;
    bool FVisibleChildrenCounts = true;
    bool FVisibleByteSizes = false;
};
