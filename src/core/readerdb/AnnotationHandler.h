#pragma once

#include <QJsonObject>
#include <QStringList>

// The reader page's annotation commands ("saveDataInProductsInfoTable",
// "updateDataInProductsInfoTable", "getDataFromProductsInfoTable") against the
// reader database. Each takes the command's parsed object (the reader object
// itself) and runs on the reader database queue; nothing is reported back but
// the read's texts.
class AnnotationHandler
{
public:
    // Stores the object as unsent ("false") under its transactionId.
    void insertAnnotationDataToDB(const QJsonObject &command);
    // Replaces the object's text, date, action and state (back to "false");
    // an object with no row yet is stored whole, as the save does.
    void updateAnnotationDataToDB(const QJsonObject &command);
    // The stored texts of the user's objects of the product and kind.
    QStringList getAnnotationDataFromDB(const QJsonObject &command);
};
