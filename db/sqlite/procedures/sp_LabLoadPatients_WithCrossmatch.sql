-- procedure: sp_LabLoadPatients_WithCrossmatch(LastName, HospNum, AdmNum, PatientType, CSNumber)
--
-- The crossmatch requests of the patients that match the search criterion, one row per
-- crossmatch request. Patient types and criteria as in sp_LabLoadPatients_WithExam2; the
-- charge slip number is that of the crossmatch request.

-- in-patients, by charge slip number
SELECT a.AdmNum AS "Adm. #", p.HospNum AS "Hosp. #", p.LastName AS "Last Name",
       p.FirstName AS "First Name", p.MiddleName AS "Middle Name", c.RequestNum AS "RequestNum"
FROM Laboratory.tbCrossmatchRequest c
JOIN Patient_Data.tbAdmission a ON a.AdmNum = c.AdmNum
JOIN Patient_Data.tbPatient p ON p.HospNum = a.HospNum
WHERE @PatientType IN ('0', '3') AND @CSNumber <> ''
  AND c.CSNumber = @CSNumber
UNION ALL
-- in-patients, by admission number
SELECT a.AdmNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Laboratory.tbCrossmatchRequest c
JOIN Patient_Data.tbAdmission a ON a.AdmNum = c.AdmNum
JOIN Patient_Data.tbPatient p ON p.HospNum = a.HospNum
WHERE @PatientType IN ('0', '3') AND @CSNumber = '' AND @AdmNum <> ''
  AND c.AdmNum = @AdmNum
UNION ALL
-- in-patients, by hospital number
SELECT a.AdmNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Patient_Data.tbAdmission a
JOIN Patient_Data.tbPatient p ON p.HospNum = a.HospNum
JOIN Laboratory.tbCrossmatchRequest c ON c.AdmNum = a.AdmNum
WHERE @PatientType IN ('0', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum <> ''
  AND a.HospNum = @HospNum
UNION ALL
-- in-patients, by last name
SELECT a.AdmNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Patient_Data.tbPatient p
JOIN Patient_Data.tbAdmission a ON a.HospNum = p.HospNum
JOIN Laboratory.tbCrossmatchRequest c ON c.AdmNum = a.AdmNum
WHERE @PatientType IN ('0', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum = ''
  AND @LastName <> ''
  AND p.LastNameKey >= upper(@LastName) AND p.LastNameKey < upper(@LastName) || char(1114111)
UNION ALL
-- in-patients, all of them
SELECT a.AdmNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Laboratory.tbCrossmatchRequest c
JOIN Patient_Data.tbAdmission a ON a.AdmNum = c.AdmNum
JOIN Patient_Data.tbPatient p ON p.HospNum = a.HospNum
WHERE @PatientType IN ('0', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum = ''
  AND @LastName = ''
UNION ALL
-- out-patients, by charge slip number
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Laboratory.tbCrossmatchRequest c
JOIN Patient_Data.tbOutPatientVisit v ON v.VisitNum = c.AdmNum
JOIN Patient_Data.tbPatient p ON p.HospNum = v.HospNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber <> ''
  AND c.CSNumber = @CSNumber
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
UNION ALL
-- out-patients, by visit number
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Laboratory.tbCrossmatchRequest c
JOIN Patient_Data.tbOutPatientVisit v ON v.VisitNum = c.AdmNum
JOIN Patient_Data.tbPatient p ON p.HospNum = v.HospNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber = '' AND @AdmNum <> ''
  AND c.AdmNum = @AdmNum
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
UNION ALL
-- out-patients, by hospital number
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Patient_Data.tbOutPatientVisit v
JOIN Patient_Data.tbPatient p ON p.HospNum = v.HospNum
JOIN Laboratory.tbCrossmatchRequest c ON c.AdmNum = v.VisitNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum <> ''
  AND v.HospNum = @HospNum
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
UNION ALL
-- out-patients, by last name
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Patient_Data.tbPatient p
JOIN Patient_Data.tbOutPatientVisit v ON v.HospNum = p.HospNum
JOIN Laboratory.tbCrossmatchRequest c ON c.AdmNum = v.VisitNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum = ''
  AND @LastName <> ''
  AND p.LastNameKey >= upper(@LastName) AND p.LastNameKey < upper(@LastName) || char(1114111)
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'))
UNION ALL
-- out-patients, all of them
SELECT v.VisitNum, p.HospNum, p.LastName, p.FirstName, p.MiddleName, c.RequestNum
FROM Laboratory.tbCrossmatchRequest c
JOIN Patient_Data.tbOutPatientVisit v ON v.VisitNum = c.AdmNum
JOIN Patient_Data.tbPatient p ON p.HospNum = v.HospNum
WHERE @PatientType IN ('1', '2', '3') AND @CSNumber = '' AND @AdmNum = '' AND @HospNum = ''
  AND @LastName = ''
  AND (@PatientType = '3' OR v.IsCash = (@PatientType = '2'));
