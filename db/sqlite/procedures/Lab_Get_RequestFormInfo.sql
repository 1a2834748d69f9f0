-- procedure: Lab_Get_RequestFormInfo(AdmNum, CSNumber, Mode)
--
-- The request form's two lists. Mode '0': the requests (charge slips) of an admission or
-- visit, newest first. Mode '1': the exams of one charge slip of that admission or visit
-- that have no result yet, with the request's dialysis (0-2) and transplant (0-1) codes and
-- the print state of each exam: 'N' never printed, 'Y' printed once, 'D' printed more
-- than once. A charge slip whose exams all have results gives no rows.

-- when: @Mode = '0'
SELECT r.CSNumber AS "Charge Slip #",
       r.ORNumber AS "O.R. #",
       substr(r.RequestDate, 1, 16) AS "Date Requested",
       s.SectionName AS "Section"
FROM Laboratory.tbLabRequest r
JOIN Laboratory.tbLabSection s ON s.SectionCode = r.SectionCode
WHERE r.AdmNum = @AdmNum
ORDER BY r.RequestDate DESC, r.CSNumber DESC;

-- when: @Mode = '1'
SELECT r.CSNumber AS "Charge Slip #",
       d.ExamCode AS "Exam Code",
       e.ExamName AS "Exam",
       s.SectionName AS "Section",
       d.RequestDetailID AS "RequestDetailID",
       e.Specimen AS "Specimen",
       r.DialysisCode AS "Dialysis",
       r.TransplantCode AS "Transplant",
       substr(r.RequestDate, 1, 16) AS "Date Requested",
       d.Priority AS "Priority",
       d.Remarks AS "Remarks",
       CASE WHEN d.PrintCount = 0 THEN 'N' WHEN d.PrintCount = 1 THEN 'Y' ELSE 'D' END
           AS "Print State"
FROM Laboratory.tbLabRequest r
JOIN Laboratory.tbLabSection s ON s.SectionCode = r.SectionCode
JOIN Laboratory.tbLabRequestDetail d ON d.CSNumber = r.CSNumber
JOIN Laboratory.tbLabExam e ON e.ExamCode = d.ExamCode
WHERE r.CSNumber = @CSNumber AND r.AdmNum = @AdmNum
  AND NOT EXISTS (SELECT 1 FROM Laboratory.tbLabResult x
                  WHERE x.RequestDetailID = d.RequestDetailID)
ORDER BY d.RequestDetailID;
