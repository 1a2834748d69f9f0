-- procedure: Lab_Get_PatientResults(AdmNum)
--
-- Every exam of every request of an admission or visit, newest request first, with its
-- result where there is one. An exam without a result has an empty Result; its unit and
-- reference range are then those of the exam.

SELECT r.CSNumber AS CSNumber,
       substr(r.RequestDate, 1, 16) AS DateRequested,
       s.SectionName AS Section,
       d.ExamCode AS ExamCode,
       e.ExamName AS ExamName,
       res.Result AS Result,
       coalesce(res.Unit, e.Unit) AS Unit,
       coalesce(res.ReferenceRange, e.ReferenceRange) AS ReferenceRange,
       res.Flag AS Flag,
       substr(res.ResultDate, 1, 16) AS ResultDate
FROM Laboratory.tbLabRequest r
JOIN Laboratory.tbLabSection s ON s.SectionCode = r.SectionCode
JOIN Laboratory.tbLabRequestDetail d ON d.CSNumber = r.CSNumber
JOIN Laboratory.tbLabExam e ON e.ExamCode = d.ExamCode
LEFT JOIN Laboratory.tbLabResult res ON res.RequestDetailID = d.RequestDetailID
WHERE r.AdmNum = @AdmNum
ORDER BY r.RequestDate DESC, r.CSNumber DESC, d.RequestDetailID;
