#include "core/readerdb/AnnotationHandler.h"

#include "core/readerdb/DatabaseReaderConnect.h"

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The record the save stores; the update fills the same fields, so an object
// that has no row yet is stored with its owner, product, place and date.
DataObjectReaderVO recordOf(const QJsonObject &command)
{
    using ReaderObjectText::textOf;
    DataObjectReaderVO record;
    record.transactionId = textOf(command, key("transactionId"));
    record.content_id = textOf(command, key("content_id"));
    record.type_id = ReaderObjectText::integerText(command.value(key("type_id")));
    record.object_id = textOf(command, key("object_id"));
    record.creationDate = textOf(command, key("creationDate"));
    record.modifyDate = textOf(command, key("modifyDate"));
    record.action = textOf(command, key("action"));
    record.userName = textOf(command, key("userName"));
    record.strJSON = ReaderObjectText::compactJson(command);
    // Whatever state the page sent: a page change is not yet confirmed.
    record.isDirty = QStringLiteral("false");
    return record;
}

} // namespace

void AnnotationHandler::insertAnnotationDataToDB(const QJsonObject &command)
{
    DatabaseReaderConnect::insertDataToProductInformationTable({recordOf(command)});
}

void AnnotationHandler::updateAnnotationDataToDB(const QJsonObject &command)
{
    DatabaseReaderConnect::updateAnnotationDataToProductInformationTable(recordOf(command));
}

QStringList AnnotationHandler::getAnnotationDataFromDB(const QJsonObject &command)
{
    return DatabaseReaderConnect::getDataFromProductInformationTable(
        ReaderObjectText::textOf(command, key("userName")), ReaderObjectText::textOf(command, key("content_id")),
        ReaderObjectText::integerText(command.value(key("type_id"))));
}
