-- procedure: Lab_Get_PatientInfo(AdmNum)
-- procedure: Lab_Get_PatientInfo_RequestForm(AdmNum)
--
-- (The request form's lookup is the same procedure under its own name.)
-- The details of the patient of one admission or visit: name, sex, age (whole years today),
-- civil status, room, address, physician, and the latest charge slip of that admission or
-- visit (RefNum) with its O.R. number (ORNum), and the hospital number (HospNum, for the
-- result viewer's header). Visits have no room.

SELECT rtrim(p.LastName || ', ' || coalesce(p.FirstName, '') ||
             coalesce(' ' || nullif(p.MiddleName, ''), ''), ', ') AS PatientName,
       CASE p.Sex WHEN 'M' THEN 'MALE' WHEN 'F' THEN 'FEMALE' END AS Sex,
       CASE WHEN p.BirthDate IS NOT NULL THEN
           CAST(strftime('%Y', 'now', 'localtime') AS INTEGER)
           - CAST(substr(p.BirthDate, 1, 4) AS INTEGER)
           - (strftime('%m-%d', 'now', 'localtime') < substr(p.BirthDate, 6, 5))
       END AS Age,
       p.CivilStatus AS CivilStatus,
       enc.RoomID AS RoomID,
       enc.RoomClass AS RoomClass,
       p.HouseStreet AS HouseStreet,
       p.Barangay AS Barangay,
       p.ZipCode AS ZipCode,
       p.Province AS Province,
       enc.Physician AS Physician,
       r.CSNumber AS RefNum,
       r.ORNumber AS ORNum,
       p.HospNum AS HospNum
FROM (SELECT a.AdmNum AS EncNum, a.HospNum, a.RoomID, a.RoomClass, a.Physician
      FROM Patient_Data.tbAdmission a WHERE a.AdmNum = @AdmNum
      UNION ALL
      SELECT v.VisitNum, v.HospNum, NULL, NULL, v.Physician
      FROM Patient_Data.tbOutPatientVisit v WHERE v.VisitNum = @AdmNum) enc
JOIN Patient_Data.tbPatient p ON p.HospNum = enc.HospNum
LEFT JOIN Laboratory.tbLabRequest r
       ON r.CSNumber = (SELECT l.CSNumber FROM Laboratory.tbLabRequest l
                        WHERE l.AdmNum = enc.EncNum
                        ORDER BY l.RequestDate DESC, l.CSNumber DESC LIMIT 1);
