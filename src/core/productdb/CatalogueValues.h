#pragma once

#include "core/productdb/TextField.h"

#include <QString>

// Plain value classes of the catalogue's data model: fields only, no
// behaviour and no persistence. A text field without a value is a null
// QString (isNull()), which is not the same as an empty text.

// One product; the thumbnail download carries its image addresses and the
// download's outcome in it.
class Products
{
public:
    DODIZI_TEXT_FIELD(productID, setProductID)
    DODIZI_TEXT_FIELD(productOrder, setProductOrder)
    DODIZI_TEXT_FIELD(productType, setProductType)
    DODIZI_TEXT_FIELD(metadata, setMetadata)
    DODIZI_TEXT_FIELD(title, setTitle)
    DODIZI_TEXT_FIELD(isbn10, setIsbn10)
    DODIZI_TEXT_FIELD(isbn13, setIsbn13)
    DODIZI_TEXT_FIELD(readingLevel, setReadingLevel)
    DODIZI_TEXT_FIELD(gridThumbnailPath, setGridThumbnailPath)
    DODIZI_TEXT_FIELD(listThumbnailPath, setListThumbnailPath)
    DODIZI_TEXT_FIELD(thumbnailHeight, setThumbnailHeight)
    DODIZI_TEXT_FIELD(thumbnailWidth, setThumbnailWidth)
    DODIZI_TEXT_FIELD(isThumbnailDownloaded, setIsThumbnailDownloaded)
    DODIZI_TEXT_FIELD(isProductDownloaded, setIsProductDownloaded)
    DODIZI_TEXT_FIELD(downloadPath, setDownloadPath)
    DODIZI_TEXT_FIELD(productPath, setProductPath)
    DODIZI_TEXT_FIELD(downloaded, setDownloaded)
    DODIZI_TEXT_FIELD(totalSize, setTotalSize)
    DODIZI_TEXT_FIELD(author, setAuthor)
    DODIZI_TEXT_FIELD(udid, setUdid)
    DODIZI_TEXT_FIELD(isArchived, setIsArchived)
    DODIZI_TEXT_FIELD(totalContent, setTotalContent)
    DODIZI_TEXT_FIELD(supportedOrientations, setSupportedOrientations)

    bool isThumbnailUpdateRequired() const { return m_isThumbnailUpdateRequired; }
    void setIsThumbnailUpdateRequired(bool value) { m_isThumbnailUpdateRequired = value; }

private:
    QString m_productID, m_productOrder, m_productType, m_metadata, m_title, m_isbn10, m_isbn13, m_readingLevel,
        m_gridThumbnailPath, m_listThumbnailPath, m_thumbnailHeight, m_thumbnailWidth, m_isThumbnailDownloaded,
        m_isProductDownloaded, m_downloadPath, m_productPath, m_downloaded, m_totalSize, m_author, m_udid, m_isArchived,
        m_totalContent, m_supportedOrientations;
    QString m_thumbnailVersionKey; // no accessors
    bool m_isThumbnailUpdateRequired = false;
};

// A named collection of products (a row of Product_Collection).
class Product_Collection
{
public:
    DODIZI_TEXT_FIELD(productCollectionID, setProductCollectionID)
    DODIZI_TEXT_FIELD(collectionName, setCollectionName)
    DODIZI_TEXT_FIELD(lastUpdated, setLastUpdated)

private:
    QString m_productCollectionID, m_collectionName, m_lastUpdated;
};

// One product's membership in a collection.
class Product_Collection_Details
{
public:
    DODIZI_TEXT_FIELD(productCollectionID, setProductCollectionID)
    DODIZI_TEXT_FIELD(productID, setProductID)

private:
    QString m_productCollectionID, m_productID;
};

// One user.
class Users
{
public:
    DODIZI_TEXT_FIELD(userID, setUserID)
    DODIZI_TEXT_FIELD(userName, setUserName)
    DODIZI_TEXT_FIELD(password, setPassword)
    DODIZI_TEXT_FIELD(userTypeID, setUserTypeID)
    DODIZI_TEXT_FIELD(userStatus, setUserStatus)

private:
    QString m_userID, m_userName, m_password, m_userTypeID, m_userStatus;
};
