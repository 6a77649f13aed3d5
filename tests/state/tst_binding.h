#pragma once
#include <QObject>

class TestBinding : public QObject {
    Q_OBJECT
private slots:
    void deletedWidgetIsNeverCalled();
    void widgetDeletedByAnEarlierCallbackIsSkipped();
    void callbackMayCancelItsOwnSubscription();
    void widgetMayOutliveTheHolder();
    void cleanup();
};
