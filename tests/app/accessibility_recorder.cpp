// A static plugin of this test program: Qt finds it by its interface id, without a file.
#define QT_STATICPLUGIN

#include "accessibility_recorder.h"

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QtPlugin>

#include <utility>

namespace halvo::app {

namespace {

AccessibilityListener& listener() {
    static AccessibilityListener held;
    return held;
}

class RecordingBridge : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface*) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
        if (listener())
            listener()(event);
    }
};

} // namespace

void listenToAccessibility(AccessibilityListener l) {
    listener() = std::move(l);
}

class RecordingBridgePlugin : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "accessibility_recorder.json")

public:
    QAccessibleBridge* create(const QString&) override {
        // Qt keeps the bridges it creates to the end; held here, they are not reported leaked.
        static RecordingBridge* const kBridge = new RecordingBridge;
        return kBridge;
    }
};

} // namespace halvo::app

#include "accessibility_recorder.moc"

Q_IMPORT_PLUGIN(RecordingBridgePlugin)
