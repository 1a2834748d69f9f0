-- procedure: sp_LabLoadPatients_WithExam2(LastName, HospNum, AdmNum, PatientType, CSNumber)
--
-- The patients with laboratory requests that match the search criterion, one row per
-- admission or visit. PatientType: '0' in-patients (admissions), '1' regular out-patients,
-- '2' cash patients (visits beginning with T), '3' any type (the charge slip search).
-- The criterion that decides is the first one given of: charge slip number, admission
-- number, hospital number, last name (a case-insensitive prefix of LastNameKey). With no
-- criterion at all, every patient of the type is listed.
--
-- Each branch below serves one criterion; its guard on the parameters is evaluated once,
-- before any row is read, so only the branch of the given criterion runs, on its index.

-- in-patients, by charge slip number
SELECT a.AdmNum AS "Adm. #", p.HospNum AS "Hosp. #", p.LastName AS "Last Name",
       p.FirstName AS "First Name", p.MiddleName AS "Middle Name"
FROM Patient_Data.tbAdmission a
JOIN Patient_Data.tbPatient p ON p.HospNum = a.HospNum
WHERE @PatientType IN ('0', '3') AND @CSNumber <> ''
  AND a.AdmNum IN (SELECT r.AdmNum FROM Laboratory.tbLabRequest r WHERE r.CSNumber = @CSNumber)
UNION ALL
-- in-patients, by admission number
SELECT a.AdmNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbAdmission a
JOIN Patient_Data.tbPatient p ON p.HospNum = a.HospNum
WHERE @PatientType IN ('0', '3') AND @CSNumber = '' AND @AdmNum <> ''
  AND a.AdmNum = @AdmNum
  AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r WHERE r.AdmNum = a.AdmNum)
UNION ALL
-- in-patients, by hospital number
SELECT a.AdmNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbAdmission a
JOIN Patient_Data.tbPatient p ON p.HospNum = a.HospNum
WHERE @PatientType IN ('0', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum <> ''
  AND a.HospNum = @HospNum
  AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r WHERE r.AdmNum = a.AdmNum)
UNION ALL
-- in-patients, by last name
SELECT a.AdmNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbPatient p
JOIN Patient_Data.tbAdmission a ON a.HospNum = p.HospNum
WHERE @PatientType IN ('0', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum = ''
  AND @LastName <> ''
  AND p.LastNameKey >= upper(@LastName) AND p.LastNameKey < upper(@LastName) || char(1114111)
  AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r WHERE r.AdmNum = a.AdmNum)
UNION ALL
-- in-patients, all of them
SELECT a.AdmNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbAdmission a
JOIN Patient_Data.tbPatient p ON p.HospNum = a.HospNum
WHERE @PatientType IN ('0', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum = ''
  AND @LastName = ''
  AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r WHERE r.AdmNum = a.AdmNum)
UNION ALL
-- out-patients, by charge slip number
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbOutPatientVisit v
JOIN Patient_Data.tbPatient p ON p.HospNum = v.HospNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber <> ''
  AND v.VisitNum IN (SELECT r.AdmNum FROM Laboratory.tbLabRequest r WHERE r.CSNumber = @CSNumber)
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
UNION ALL
-- out-patients, by visit number
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbOutPatientVisit v
JOIN Patient_Data.tbPatient p ON p.HospNum = v.HospNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber = '' AND @AdmNum <> ''
  AND v.VisitNum = @AdmNum
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
  AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r WHERE r.AdmNum = v.VisitNum)
UNION ALL
-- out-patients, by hospital number
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbOutPatientVisit v
JOIN Patient_Data.tbPatient p ON p.HospNum = v.HospNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum <> ''
  AND v.HospNum = @HospNum
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
  AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r WHERE r.AdmNum = v.VisitNum)
UNION ALL
-- out-patients, by last name
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbPatient p
JOIN Patient_Data.tbOutPatientVisit v ON v.HospNum = p.HospNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum = ''
  AND @LastName <> ''
  AND p.LastNameKey >= upper(@LastName) AND p.LastNameKey < upper(@LastName) || char(1114111)
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
  AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r WHERE r.AdmNum = v.VisitNum)
UNION ALL
-- out-patients, all of them
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName
FROM Patient_Data.tbOutPatientVisit v
JOIN Patient_Data.tbPatient p ON p.HospNum = v.HospNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum = ''
  AND @LastName = ''
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
  AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r WHERE r.AdmNum = v.VisitNum);
