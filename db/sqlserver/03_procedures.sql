-- The stored procedures of Laboratory on SQL Server: the same calls, parameters and result
-- columns as the embedded database's procedure catalog. Every parameter is text; an empty
-- criterion is the empty text.
--
-- The patient searches are one query each whose criteria are switched on and off by the
-- parameters; OPTION (RECOMPILE) lets the optimiser drop the criteria that are off and seek
-- on the index of the one given. The criterion that decides is the first one given of:
-- charge slip number, (O.R. number,) admission number, hospital number, last name.

USE Laboratory;
GO

CREATE OR ALTER PROCEDURE dbo.sp_LabLoadPatients_WithExam2
    @LastName NVARCHAR(100), @HospNum NVARCHAR(20), @AdmNum NVARCHAR(20),
    @PatientType NVARCHAR(1), @CSNumber NVARCHAR(20)
AS
BEGIN
    SET NOCOUNT ON;
    SELECT @LastName = ISNULL(@LastName, N''), @HospNum = ISNULL(@HospNum, N''),
           @AdmNum = ISNULL(@AdmNum, N''), @CSNumber = ISNULL(@CSNumber, N'');
    -- The last name as a LIKE prefix whose own wildcards are taken literally.
    DECLARE @Prefix NVARCHAR(120) =
        REPLACE(REPLACE(REPLACE(@LastName, N'[', N'[[]'), N'%', N'[%]'), N'_', N'[_]') + N'%';

    SELECT e.EncNum AS [Adm. #], p.HospNum AS [Hosp. #], p.LastName AS [Last Name],
           p.FirstName AS [First Name], p.MiddleName AS [Middle Name]
    FROM (SELECT a.AdmNum AS EncNum, a.HospNum
          FROM Patient_Data.dbo.tbAdmission a
          WHERE @PatientType IN (N'0', N'3')
          UNION ALL
          SELECT v.VisitNum, v.HospNum
          FROM Patient_Data.dbo.tbOutPatientVisit v
          WHERE @PatientType = N'3' OR (@PatientType = N'1' AND v.IsCash = 0)
             OR (@PatientType = N'2' AND v.IsCash = 1)) e
    JOIN Patient_Data.dbo.tbPatient p ON p.HospNum = e.HospNum
    WHERE EXISTS (SELECT 1 FROM dbo.tbLabRequest r WHERE r.AdmNum = e.EncNum)
      AND (@CSNumber = N''
           OR e.EncNum IN (SELECT r.AdmNum FROM dbo.tbLabRequest r WHERE r.CSNumber = @CSNumber))
      AND (@CSNumber <> N'' OR @AdmNum = N'' OR e.EncNum = @AdmNum)
      AND (@CSNumber <> N'' OR @AdmNum <> N'' OR @HospNum = N'' OR p.HospNum = @HospNum)
      AND (@CSNumber <> N'' OR @AdmNum <> N'' OR @HospNum <> N'' OR @LastName = N''
           OR p.LastName LIKE @Prefix)
    OPTION (RECOMPILE);
END;
GO

CREATE OR ALTER PROCEDURE dbo.sp_LabLoadPatients_Logbook
    @CSNumber NVARCHAR(20), @ORNumber NVARCHAR(20), @LastName NVARCHAR(100),
    @HospNum NVARCHAR(20), @AdmNum NVARCHAR(20), @PatientType NVARCHAR(1)
AS
BEGIN
    SET NOCOUNT ON;
    SELECT @LastName = ISNULL(@LastName, N''), @HospNum = ISNULL(@HospNum, N''),
           @AdmNum = ISNULL(@AdmNum, N''), @CSNumber = ISNULL(@CSNumber, N''),
           @ORNumber = ISNULL(@ORNumber, N'');
    DECLARE @Prefix NVARCHAR(120) =
        REPLACE(REPLACE(REPLACE(@LastName, N'[', N'[[]'), N'%', N'[%]'), N'_', N'[_]') + N'%';

    SELECT e.EncNum AS [Adm. #], p.HospNum AS [Hosp. #], p.LastName AS [Last Name],
           p.FirstName AS [First Name], p.MiddleName AS [Middle Name]
    FROM (SELECT a.AdmNum AS EncNum, a.HospNum
          FROM Patient_Data.dbo.tbAdmission a
          WHERE @PatientType IN (N'0', N'3')
          UNION ALL
          SELECT v.VisitNum, v.HospNum
          FROM Patient_Data.dbo.tbOutPatientVisit v
          WHERE @PatientType = N'3' OR (@PatientType = N'1' AND v.IsCash = 0)
             OR (@PatientType = N'2' AND v.IsCash = 1)) e
    JOIN Patient_Data.dbo.tbPatient p ON p.HospNum = e.HospNum
    WHERE EXISTS (SELECT 1 FROM dbo.tbLabRequest r WHERE r.AdmNum = e.EncNum)
      AND (@CSNumber = N''
           OR e.EncNum IN (SELECT r.AdmNum FROM dbo.tbLabRequest r WHERE r.CSNumber = @CSNumber))
      AND (@CSNumber <> N'' OR @ORNumber = N''
           OR e.EncNum IN (SELECT r.AdmNum FROM dbo.tbLabRequest r WHERE r.ORNumber = @ORNumber))
      AND (@CSNumber <> N'' OR @ORNumber <> N'' OR @AdmNum = N'' OR e.EncNum = @AdmNum)
      AND (@CSNumber <> N'' OR @ORNumber <> N'' OR @AdmNum <> N'' OR @HospNum = N''
           OR p.HospNum = @HospNum)
      AND (@CSNumber <> N'' OR @ORNumber <> N'' OR @AdmNum <> N'' OR @HospNum <> N''
           OR @LastName = N'' OR p.LastName LIKE @Prefix)
    OPTION (RECOMPILE);
END;
GO

CREATE OR ALTER PROCEDURE dbo.sp_LabLoadPatients_WithCrossmatch
    @LastName NVARCHAR(100), @HospNum NVARCHAR(20), @AdmNum NVARCHAR(20),
    @PatientType NVARCHAR(1), @CSNumber NVARCHAR(20)
AS
BEGIN
    SET NOCOUNT ON;
    SELECT @LastName = ISNULL(@LastName, N''), @HospNum = ISNULL(@HospNum, N''),
           @AdmNum = ISNULL(@AdmNum, N''), @CSNumber = ISNULL(@CSNumber, N'');
    DECLARE @Prefix NVARCHAR(120) =
        REPLACE(REPLACE(REPLACE(@LastName, N'[', N'[[]'), N'%', N'[%]'), N'_', N'[_]') + N'%';

    SELECT e.EncNum AS [Adm. #], p.HospNum AS [Hosp. #], p.LastName AS [Last Name],
           p.FirstName AS [First Name], p.MiddleName AS [Middle Name],
           c.RequestNum AS [RequestNum]
    FROM dbo.tbCrossmatchRequest c
    JOIN (SELECT a.AdmNum AS EncNum, a.HospNum
          FROM Patient_Data.dbo.tbAdmission a
          WHERE @PatientType IN (N'0', N'3')
          UNION ALL
          SELECT v.VisitNum, v.HospNum
          FROM Patient_Data.dbo.tbOutPatientVisit v
          WHERE @PatientType = N'3' OR (@PatientType = N'1' AND v.IsCash = 0)
             OR (@PatientType = N'2' AND v.IsCash = 1)) e ON e.EncNum = c.AdmNum
    JOIN Patient_Data.dbo.tbPatient p ON p.HospNum = e.HospNum
    WHERE (@CSNumber = N'' OR c.CSNumber = @CSNumber)
      AND (@CSNumber <> N'' OR @AdmNum = N'' OR c.AdmNum = @AdmNum)
      AND (@CSNumber <> N'' OR @AdmNum <> N'' OR @HospNum = N'' OR p.HospNum = @HospNum)
      AND (@CSNumber <> N'' OR @AdmNum <> N'' OR @HospNum <> N'' OR @LastName = N''
           OR p.LastName LIKE @Prefix)
    OPTION (RECOMPILE);
END;
GO

-- The details of the patient of one admission or visit, with the latest charge slip of that
-- admission or visit (RefNum) and its O.R. number (ORNum).
CREATE OR ALTER PROCEDURE dbo.Lab_Get_PatientInfo @AdmNum NVARCHAR(20)
AS
BEGIN
    SET NOCOUNT ON;
    SELECT RTRIM(p.LastName + N', ' + ISNULL(p.FirstName, N'') +
                 ISNULL(N' ' + NULLIF(p.MiddleName, N''), N'')) AS PatientName,
           CASE p.Sex WHEN N'M' THEN N'MALE' WHEN N'F' THEN N'FEMALE' END AS Sex,
           CASE WHEN p.BirthDate IS NOT NULL THEN
               DATEDIFF(YEAR, p.BirthDate, CAST(GETDATE() AS DATE))
               - CASE WHEN DATEADD(YEAR, DATEDIFF(YEAR, p.BirthDate, CAST(GETDATE() AS DATE)),
                                   p.BirthDate) > CAST(GETDATE() AS DATE) THEN 1 ELSE 0 END
           END AS Age,
           p.CivilStatus, enc.RoomID, enc.RoomClass, p.HouseStreet, p.Barangay, p.ZipCode,
           p.Province, enc.Physician,
           latest.CSNumber AS RefNum, latest.ORNumber AS ORNum, p.HospNum AS HospNum
    FROM (SELECT a.AdmNum AS EncNum, a.HospNum, a.RoomID, a.RoomClass, a.Physician
          FROM Patient_Data.dbo.tbAdmission a WHERE a.AdmNum = @AdmNum
          UNION ALL
          SELECT v.VisitNum, v.HospNum, NULL, NULL, v.Physician
          FROM Patient_Data.dbo.tbOutPatientVisit v WHERE v.VisitNum = @AdmNum) enc
    JOIN Patient_Data.dbo.tbPatient p ON p.HospNum = enc.HospNum
    OUTER APPLY (SELECT TOP (1) r.CSNumber, r.ORNumber FROM dbo.tbLabRequest r
                 WHERE r.AdmNum = enc.EncNum
                 ORDER BY r.RequestDate DESC, r.CSNumber DESC) latest;
END;
GO

-- The request form's copy of Lab_Get_PatientInfo: same columns, same rows.
CREATE OR ALTER PROCEDURE dbo.Lab_Get_PatientInfo_RequestForm @AdmNum NVARCHAR(20)
AS
BEGIN
    SET NOCOUNT ON;
    EXEC dbo.Lab_Get_PatientInfo @AdmNum;
END;
GO

-- Mode '0': the requests of an admission or visit, newest first. Mode '1': the exams of one
-- of its charge slips that have no result yet, with the print state of each ('N', 'Y', 'D').
CREATE OR ALTER PROCEDURE dbo.Lab_Get_RequestFormInfo
    @AdmNum NVARCHAR(20), @CSNumber NVARCHAR(20), @Mode NVARCHAR(1)
AS
BEGIN
    SET NOCOUNT ON;
    IF @Mode = N'0'
        SELECT r.CSNumber AS [Charge Slip #], r.ORNumber AS [O.R. #],
               CONVERT(NCHAR(16), r.RequestDate, 120) AS [Date Requested],
               s.SectionName AS [Section]
        FROM dbo.tbLabRequest r
        JOIN dbo.tbLabSection s ON s.SectionCode = r.SectionCode
        WHERE r.AdmNum = @AdmNum
        ORDER BY r.RequestDate DESC, r.CSNumber DESC;
    ELSE IF @Mode = N'1'
        SELECT r.CSNumber AS [Charge Slip #], d.ExamCode AS [Exam Code], e.ExamName AS [Exam],
               s.SectionName AS [Section], d.RequestDetailID AS [RequestDetailID],
               e.Specimen AS [Specimen], r.DialysisCode AS [Dialysis],
               r.TransplantCode AS [Transplant],
               CONVERT(NCHAR(16), r.RequestDate, 120) AS [Date Requested],
               d.Priority AS [Priority], d.Remarks AS [Remarks],
               CASE WHEN d.PrintCount = 0 THEN N'N' WHEN d.PrintCount = 1 THEN N'Y' ELSE N'D' END
                   AS [Print State]
        FROM dbo.tbLabRequest r
        JOIN dbo.tbLabSection s ON s.SectionCode = r.SectionCode
        JOIN dbo.tbLabRequestDetail d ON d.CSNumber = r.CSNumber
        JOIN dbo.tbLabExam e ON e.ExamCode = d.ExamCode
        WHERE r.CSNumber = @CSNumber AND r.AdmNum = @AdmNum
          AND NOT EXISTS (SELECT 1 FROM dbo.tbLabResult x WHERE x.RequestDetailID = d.RequestDetailID)
        ORDER BY d.RequestDetailID;
END;
GO

CREATE OR ALTER PROCEDURE dbo.Lab_CleanUp_tbLabRequestForm @EmployeeCode NVARCHAR(20)
AS
BEGIN
    SET NOCOUNT ON;
    DELETE FROM dbo.tbLabRequestForm WHERE EmployeeCode = @EmployeeCode;
END;
GO

-- Saves one exam of the request form being printed: one more print of the exam, and a
-- staging row with its new print count. An exam that is not on the charge slip fails the
-- save and nothing is kept.
CREATE OR ALTER PROCEDURE dbo.Lab_SaveRequestForm
    @Module NVARCHAR(10), @ExamCode NVARCHAR(20), @RequestDetailID NVARCHAR(20),
    @EmployeeCode NVARCHAR(20), @CSNumber NVARCHAR(20), @DateRequested NVARCHAR(20),
    @Section NVARCHAR(100), @Priority NVARCHAR(20), @Remarks NVARCHAR(500),
    @Extra1 NVARCHAR(100), @Extra2 NVARCHAR(100), @Extra3 NVARCHAR(100)
AS
BEGIN
    SET NOCOUNT ON;
    SET XACT_ABORT ON;
    DECLARE @Count TABLE (PrintCount INT);
    BEGIN TRANSACTION;
    UPDATE dbo.tbLabRequestDetail
    SET PrintCount = PrintCount + 1
    OUTPUT inserted.PrintCount INTO @Count
    WHERE RequestDetailID = TRY_CONVERT(INT, @RequestDetailID)
      AND CSNumber = @CSNumber AND ExamCode = @ExamCode;
    IF NOT EXISTS (SELECT 1 FROM @Count)
    BEGIN
        ROLLBACK TRANSACTION;
        THROW 50001, N'Lab_SaveRequestForm: the exam is not on that charge slip.', 1;
    END;
    INSERT INTO dbo.tbLabRequestForm
        (Module, ExamCode, RequestDetailID, EmployeeCode, CSNumber, DateRequested, Section,
         Priority, Remarks, Extra1, Extra2, Extra3, PrintCount)
    SELECT @Module, @ExamCode, @RequestDetailID, @EmployeeCode, @CSNumber, @DateRequested,
           @Section, @Priority, @Remarks, @Extra1, @Extra2, @Extra3, c.PrintCount
    FROM @Count c;
    COMMIT TRANSACTION;
END;
GO

-- Every exam of every request of an admission or visit, newest request first.
CREATE OR ALTER PROCEDURE dbo.Lab_Get_PatientResults @AdmNum NVARCHAR(20)
AS
BEGIN
    SET NOCOUNT ON;
    SELECT r.CSNumber AS CSNumber, CONVERT(NCHAR(16), r.RequestDate, 120) AS DateRequested,
           s.SectionName AS Section, d.ExamCode AS ExamCode, e.ExamName AS ExamName,
           res.Result AS Result, COALESCE(res.Unit, e.Unit) AS Unit,
           COALESCE(res.ReferenceRange, e.ReferenceRange) AS ReferenceRange, res.Flag AS Flag,
           CONVERT(NCHAR(16), res.ResultDate, 120) AS ResultDate
    FROM dbo.tbLabRequest r
    JOIN dbo.tbLabSection s ON s.SectionCode = r.SectionCode
    JOIN dbo.tbLabRequestDetail d ON d.CSNumber = r.CSNumber
    JOIN dbo.tbLabExam e ON e.ExamCode = d.ExamCode
    LEFT JOIN dbo.tbLabResult res ON res.RequestDetailID = d.RequestDetailID
    WHERE r.AdmNum = @AdmNum
    ORDER BY r.RequestDate DESC, r.CSNumber DESC, d.RequestDetailID;
END;
GO
