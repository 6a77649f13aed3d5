#pragma once
#include <QObject>

class TestErrorZone : public QObject {
    Q_OBJECT
private slots:
    void detachedTaskThrowingLaterReachesZone();
    void detachedTaskThrowingAtOnceReachesZone();
    void throwingHandlerIsContained();
    void unhandledFormHasStack();
    void textForms_data();
    void textForms();
};
