-- Patient_Data on the hospital's SQL Server (2016 SP1 or later): the patient registry as the
-- laboratory sees it. The same tables as the embedded database, with SQL Server's own types.
-- Run with sqlcmd -i against the server; the database is created when missing.

IF DB_ID(N'Patient_Data') IS NULL
    CREATE DATABASE Patient_Data;
GO
USE Patient_Data;
GO

CREATE TABLE dbo.tbHospitalInfo (
    Company       NVARCHAR(200) NULL,
    address1      NVARCHAR(300) NULL,
    Title         NVARCHAR(200) NULL,
    TinNo         NVARCHAR(50)  NULL,
    mtsservername NVARCHAR(100) NULL
);

-- Names in upper case, as the hospital stores them. The database's case-insensitive,
-- accent-sensitive collation lets a last-name prefix find PEÑA from "peña" on the index.
CREATE TABLE dbo.tbPatient (
    HospNum     NVARCHAR(20)  NOT NULL CONSTRAINT PK_tbPatient PRIMARY KEY,
    LastName    NVARCHAR(100) NOT NULL,
    FirstName   NVARCHAR(100) NULL,
    MiddleName  NVARCHAR(100) NULL,
    Sex         NCHAR(1)      NULL CONSTRAINT CK_tbPatient_Sex CHECK (Sex IN (N'M', N'F')),
    BirthDate   DATE          NULL,
    CivilStatus NVARCHAR(20)  NULL,
    HouseStreet NVARCHAR(200) NULL,
    Barangay    NVARCHAR(100) NULL,
    ZipCode     NVARCHAR(10)  NULL,
    Province    NVARCHAR(100) NULL
);
CREATE INDEX ix_tbPatient_LastName ON dbo.tbPatient (LastName);

-- In-patient admissions; admission numbers are digits only.
CREATE TABLE dbo.tbAdmission (
    AdmNum        NVARCHAR(20)  NOT NULL CONSTRAINT PK_tbAdmission PRIMARY KEY
                  CONSTRAINT CK_tbAdmission_AdmNum CHECK (AdmNum <> N'' AND AdmNum NOT LIKE N'%[^0-9]%'),
    HospNum       NVARCHAR(20)  NOT NULL CONSTRAINT FK_tbAdmission_Patient REFERENCES dbo.tbPatient (HospNum),
    AdmissionDate DATETIME2(0)  NOT NULL,
    DischargeDate DATETIME2(0)  NULL,
    RoomID        NVARCHAR(20)  NULL,
    RoomClass     NVARCHAR(30)  NULL,
    Physician     NVARCHAR(100) NULL
);
CREATE INDEX ix_tbAdmission_HospNum ON dbo.tbAdmission (HospNum);

-- Out-patient visits: cash visits begin with T (some also end in C) and belong to patients
-- whose hospital numbers contain a T; regular visits never begin with T.
CREATE TABLE dbo.tbOutPatientVisit (
    VisitNum  NVARCHAR(20)  NOT NULL CONSTRAINT PK_tbOutPatientVisit PRIMARY KEY,
    HospNum   NVARCHAR(20)  NOT NULL CONSTRAINT FK_tbOutPatientVisit_Patient REFERENCES dbo.tbPatient (HospNum),
    VisitDate DATETIME2(0)  NOT NULL,
    IsCash    BIT           NOT NULL,
    Physician NVARCHAR(100) NULL,
    CONSTRAINT CK_tbOutPatientVisit_Cash CHECK ((IsCash = 1 AND VisitNum LIKE N'T%') OR
                                                (IsCash = 0 AND VisitNum NOT LIKE N'T%'))
);
CREATE INDEX ix_tbOutPatientVisit_HospNum ON dbo.tbOutPatientVisit (HospNum);
GO
