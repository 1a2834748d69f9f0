-- Laboratory on the hospital's SQL Server: requests, exams, results, crossmatches, the
-- request-form staging table and the users. As in the embedded database, a request keeps
-- the patient's hospital number and name as they were when it was made.

IF DB_ID(N'Laboratory') IS NULL
    CREATE DATABASE Laboratory;
GO
USE Laboratory;
GO

-- PasswordHash: an Argon2id hash in libsodium's crypto_pwhash_str form, never the password.
CREATE TABLE dbo.tbUsers (
    UserID       NVARCHAR(50)  NOT NULL CONSTRAINT PK_tbUsers PRIMARY KEY,
    FullName     NVARCHAR(200) NULL,
    Initials     NVARCHAR(10)  NULL,
    EmployeeCode NVARCHAR(20)  NULL,
    DeptCode     NVARCHAR(10)  NULL,
    PasswordHash NVARCHAR(200) NULL
);

CREATE TABLE dbo.tbLabSection (
    SectionCode NVARCHAR(10)  NOT NULL CONSTRAINT PK_tbLabSection PRIMARY KEY,
    SectionName NVARCHAR(100) NOT NULL
);

CREATE TABLE dbo.tbLabExam (
    ExamCode       NVARCHAR(20)  NOT NULL CONSTRAINT PK_tbLabExam PRIMARY KEY,
    ExamName       NVARCHAR(200) NOT NULL,
    SectionCode    NVARCHAR(10)  NOT NULL CONSTRAINT FK_tbLabExam_Section REFERENCES dbo.tbLabSection (SectionCode),
    Specimen       NVARCHAR(100) NULL,
    Unit           NVARCHAR(20)  NULL,
    RefLow         DECIMAL(12, 3) NULL,
    RefHigh        DECIMAL(12, 3) NULL,
    ReferenceRange NVARCHAR(50)  NULL
);

CREATE TABLE dbo.tbLabRequest (
    CSNumber       NVARCHAR(20)  NOT NULL CONSTRAINT PK_tbLabRequest PRIMARY KEY,
    AdmNum         NVARCHAR(20)  NOT NULL,
    HospNum        NVARCHAR(20)  NOT NULL,
    PatientName    NVARCHAR(300) NULL,
    ORNumber       NVARCHAR(20)  NULL,
    RequestDate    DATETIME2(0)  NOT NULL,
    SectionCode    NVARCHAR(10)  NOT NULL CONSTRAINT FK_tbLabRequest_Section REFERENCES dbo.tbLabSection (SectionCode),
    Physician      NVARCHAR(100) NULL,
    DialysisCode   TINYINT NOT NULL CONSTRAINT DF_tbLabRequest_Dialysis DEFAULT 0
                   CONSTRAINT CK_tbLabRequest_Dialysis CHECK (DialysisCode BETWEEN 0 AND 2),
    TransplantCode TINYINT NOT NULL CONSTRAINT DF_tbLabRequest_Transplant DEFAULT 0
                   CONSTRAINT CK_tbLabRequest_Transplant CHECK (TransplantCode BETWEEN 0 AND 1)
);
CREATE INDEX ix_tbLabRequest_AdmNum ON dbo.tbLabRequest (AdmNum, RequestDate);
CREATE INDEX ix_tbLabRequest_HospNum ON dbo.tbLabRequest (HospNum);
CREATE INDEX ix_tbLabRequest_ORNumber ON dbo.tbLabRequest (ORNumber);

-- PrintCount: request forms printed with this exam (0 never, 1 printed, more re-printed).
CREATE TABLE dbo.tbLabRequestDetail (
    RequestDetailID INT NOT NULL CONSTRAINT PK_tbLabRequestDetail PRIMARY KEY,
    CSNumber        NVARCHAR(20) NOT NULL CONSTRAINT FK_tbLabRequestDetail_Request REFERENCES dbo.tbLabRequest (CSNumber),
    ExamCode        NVARCHAR(20) NOT NULL CONSTRAINT FK_tbLabRequestDetail_Exam REFERENCES dbo.tbLabExam (ExamCode),
    Priority        NVARCHAR(20) NOT NULL CONSTRAINT DF_tbLabRequestDetail_Priority DEFAULT N'ROUTINE',
    Remarks         NVARCHAR(500) NULL,
    PrintCount      INT NOT NULL CONSTRAINT DF_tbLabRequestDetail_PrintCount DEFAULT 0
                    CONSTRAINT CK_tbLabRequestDetail_PrintCount CHECK (PrintCount >= 0)
);
CREATE INDEX ix_tbLabRequestDetail_CSNumber ON dbo.tbLabRequestDetail (CSNumber);

CREATE TABLE dbo.tbLabResult (
    RequestDetailID INT NOT NULL CONSTRAINT PK_tbLabResult PRIMARY KEY
                    CONSTRAINT FK_tbLabResult_Detail REFERENCES dbo.tbLabRequestDetail (RequestDetailID),
    Result          NVARCHAR(500) NOT NULL,
    Unit            NVARCHAR(20)  NULL,
    ReferenceRange  NVARCHAR(50)  NULL,
    Flag            NCHAR(1)      NULL CONSTRAINT CK_tbLabResult_Flag CHECK (Flag IN (N'H', N'L')),
    ResultDate      DATETIME2(0)  NOT NULL,
    PerformedBy     NVARCHAR(100) NULL
);

CREATE TABLE dbo.tbCrossmatchRequest (
    RequestNum  NVARCHAR(20)  NOT NULL CONSTRAINT PK_tbCrossmatchRequest PRIMARY KEY,
    CSNumber    NVARCHAR(20)  NULL,
    AdmNum      NVARCHAR(20)  NOT NULL,
    HospNum     NVARCHAR(20)  NOT NULL,
    PatientName NVARCHAR(300) NULL,
    RequestDate DATETIME2(0)  NOT NULL,
    BloodGroup  NVARCHAR(5)   NULL,
    Component   NVARCHAR(100) NULL,
    Physician   NVARCHAR(100) NULL
);
CREATE INDEX ix_tbCrossmatchRequest_AdmNum ON dbo.tbCrossmatchRequest (AdmNum);
CREATE INDEX ix_tbCrossmatchRequest_CSNumber ON dbo.tbCrossmatchRequest (CSNumber);
CREATE INDEX ix_tbCrossmatchRequest_HospNum ON dbo.tbCrossmatchRequest (HospNum);

CREATE TABLE dbo.tbCrossmatchUnit (
    RequestNum      NVARCHAR(20)  NOT NULL CONSTRAINT FK_tbCrossmatchUnit_Request REFERENCES dbo.tbCrossmatchRequest (RequestNum),
    UnitNumber      NVARCHAR(20)  NOT NULL,
    DonorNumber     NVARCHAR(20)  NULL,
    DonorBloodGroup NVARCHAR(5)   NULL,
    Result          NVARCHAR(20)  NULL,
    PerformedBy     NVARCHAR(100) NULL,
    CrossmatchDate  DATETIME2(0)  NULL,
    CONSTRAINT PK_tbCrossmatchUnit PRIMARY KEY (RequestNum, UnitNumber)
);

CREATE TABLE dbo.tbLabRequestForm (
    EntryID         INT IDENTITY(1, 1) NOT NULL CONSTRAINT PK_tbLabRequestForm PRIMARY KEY,
    Module          NVARCHAR(10)  NULL,
    ExamCode        NVARCHAR(20)  NULL,
    RequestDetailID NVARCHAR(20)  NULL,
    EmployeeCode    NVARCHAR(20)  NOT NULL,
    CSNumber        NVARCHAR(20)  NULL,
    DateRequested   NVARCHAR(20)  NULL,
    Section         NVARCHAR(100) NULL,
    Priority        NVARCHAR(20)  NULL,
    Remarks         NVARCHAR(500) NULL,
    Extra1          NVARCHAR(100) NULL,
    Extra2          NVARCHAR(100) NULL,
    Extra3          NVARCHAR(100) NULL,
    PrintCount      INT           NOT NULL,
    SavedAt         DATETIME2(0)  NOT NULL CONSTRAINT DF_tbLabRequestForm_SavedAt DEFAULT SYSDATETIME()
);
CREATE INDEX ix_tbLabRequestForm_EmployeeCode ON dbo.tbLabRequestForm (EmployeeCode);
GO

-- --- views read by the report templates (dates as ISO text 'YYYY-MM-DD HH:MM') ----------

CREATE OR ALTER VIEW dbo.vwLogbookPerPatient AS
SELECT r.HospNum, r.PatientName, r.AdmNum AS AdmissionNumber,
       CONVERT(NCHAR(16), r.RequestDate, 120) AS RequestDate,
       r.CSNumber, s.SectionName AS Section, e.ExamName, res.Result,
       COALESCE(res.Unit, e.Unit) AS Unit,
       COALESCE(res.ReferenceRange, e.ReferenceRange) AS ReferenceRange, res.Flag
FROM dbo.tbLabRequest r
JOIN dbo.tbLabSection s ON s.SectionCode = r.SectionCode
JOIN dbo.tbLabRequestDetail d ON d.CSNumber = r.CSNumber
JOIN dbo.tbLabExam e ON e.ExamCode = d.ExamCode
LEFT JOIN dbo.tbLabResult res ON res.RequestDetailID = d.RequestDetailID;
GO

CREATE OR ALTER VIEW dbo.vwCrossmatchLogbook AS
SELECT c.RequestNum, CONVERT(NCHAR(16), c.RequestDate, 120) AS RequestDate, c.HospNum,
       c.AdmNum AS AdmissionNumber, c.PatientName, c.BloodGroup, c.Component, u.UnitNumber,
       u.DonorNumber, u.DonorBloodGroup, u.Result, u.PerformedBy,
       CONVERT(NCHAR(16), u.CrossmatchDate, 120) AS CrossmatchDate
FROM dbo.tbCrossmatchRequest c
LEFT JOIN dbo.tbCrossmatchUnit u ON u.RequestNum = c.RequestNum;
GO

CREATE OR ALTER VIEW dbo.vwRequestFormPrint AS
SELECT f.EmployeeCode, f.CSNumber, f.ExamCode, e.ExamName, f.Section, e.Specimen,
       f.DateRequested AS RequestDate, f.Priority, f.Remarks, f.PrintCount,
       CONVERT(NCHAR(19), f.SavedAt, 120) AS SavedAt
FROM dbo.tbLabRequestForm f
LEFT JOIN dbo.tbLabExam e ON e.ExamCode = f.ExamCode;
GO

-- The laboratory's sections and exam catalogue.
INSERT INTO dbo.tbLabSection (SectionCode, SectionName) VALUES
    (N'HEMA', N'HEMATOLOGY'), (N'CHEM', N'CLINICAL CHEMISTRY'), (N'CM', N'CLINICAL MICROSCOPY'),
    (N'SERO', N'SEROLOGY'), (N'MICRO', N'MICROBIOLOGY'), (N'BB', N'BLOOD BANK');

INSERT INTO dbo.tbLabExam (ExamCode, ExamName, SectionCode, Specimen, Unit, RefLow, RefHigh, ReferenceRange) VALUES
    (N'HGB', N'HEMOGLOBIN', N'HEMA', N'WHOLE BLOOD (EDTA)', N'g/L', 120, 160, N'120 - 160'),
    (N'HCT', N'HEMATOCRIT', N'HEMA', N'WHOLE BLOOD (EDTA)', N'L/L', 0.37, 0.47, N'0.37 - 0.47'),
    (N'WBC', N'WHITE BLOOD CELL COUNT', N'HEMA', N'WHOLE BLOOD (EDTA)', N'x10^9/L', 5.0, 10.0, N'5.0 - 10.0'),
    (N'PLT', N'PLATELET COUNT', N'HEMA', N'WHOLE BLOOD (EDTA)', N'x10^9/L', 150, 400, N'150 - 400'),
    (N'ESR', N'ERYTHROCYTE SEDIMENTATION RATE', N'HEMA', N'WHOLE BLOOD (EDTA)', N'mm/hr', 0, 20, N'0 - 20'),
    (N'FBS', N'FASTING BLOOD SUGAR', N'CHEM', N'SERUM', N'mmol/L', 3.9, 6.1, N'3.9 - 6.1'),
    (N'BUN', N'BLOOD UREA NITROGEN', N'CHEM', N'SERUM', N'mmol/L', 2.5, 6.4, N'2.5 - 6.4'),
    (N'CREA', N'CREATININE', N'CHEM', N'SERUM', N'umol/L', 53, 115, N'53 - 115'),
    (N'CHOL', N'TOTAL CHOLESTEROL', N'CHEM', N'SERUM', N'mmol/L', 0, 5.2, N'0 - 5.2'),
    (N'TRIG', N'TRIGLYCERIDES', N'CHEM', N'SERUM', N'mmol/L', 0, 1.7, N'0 - 1.7'),
    (N'ALT', N'SGPT (ALT)', N'CHEM', N'SERUM', N'U/L', 0, 40, N'0 - 40'),
    (N'NA', N'SODIUM', N'CHEM', N'SERUM', N'mmol/L', 135, 145, N'135 - 145'),
    (N'K', N'POTASSIUM', N'CHEM', N'SERUM', N'mmol/L', 3.5, 5.1, N'3.5 - 5.1'),
    (N'URIC', N'URIC ACID', N'CHEM', N'SERUM', N'umol/L', 208, 428, N'208 - 428'),
    (N'UA', N'URINALYSIS', N'CM', N'URINE', NULL, NULL, NULL, NULL),
    (N'FECA', N'FECALYSIS', N'CM', N'STOOL', NULL, NULL, NULL, NULL),
    (N'PT', N'PREGNANCY TEST', N'CM', N'URINE', NULL, NULL, NULL, N'NEGATIVE'),
    (N'HBSAG', N'HEPATITIS B SURFACE ANTIGEN', N'SERO', N'SERUM', NULL, NULL, NULL, N'NONREACTIVE'),
    (N'NS1', N'DENGUE NS1 ANTIGEN', N'SERO', N'SERUM', NULL, NULL, NULL, N'NEGATIVE'),
    (N'TYPH', N'TYPHIDOT', N'SERO', N'SERUM', NULL, NULL, NULL, N'NEGATIVE'),
    (N'GS', N'GRAM STAIN', N'MICRO', N'SWAB', NULL, NULL, NULL, NULL),
    (N'CS', N'CULTURE AND SENSITIVITY', N'MICRO', N'SWAB', NULL, NULL, NULL, NULL),
    (N'ABORH', N'ABO AND RH TYPING', N'BB', N'WHOLE BLOOD (EDTA)', NULL, NULL, NULL, NULL);
GO
