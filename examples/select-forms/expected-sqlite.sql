DROP VIEW IF EXISTS anyrich;
DROP VIEW IF EXISTS total;
DROP VIEW IF EXISTS idle;

CREATE VIEW idle (pname) AS
SELECT DISTINCT +t2.pname
FROM emp AS t1, proj AS t2
WHERE t2.lead = t1.name
  AND t1.dept IN (SELECT n1.dname FROM dept AS n1) IS NOT TRUE;

CREATE VIEW total (dept, c2) AS
SELECT DISTINCT +t1.g1, +t1.a1
FROM (SELECT d.v2 AS g1, CASE WHEN typeof(SUM(d.v3)) = 'real' THEN round(SUM(d.v3), 12) ELSE SUM(d.v3) END AS a1 FROM (SELECT DISTINCT s.name AS v1, s.dept AS v2, s.salary AS v3 FROM emp AS s) AS d GROUP BY d.v2) AS t1;

CREATE VIEW anyrich (holds) AS
SELECT DISTINCT 1
FROM emp AS t1
WHERE t1.salary > 5000;

-- idle
.print idle
SELECT * FROM idle;
-- total
.print total
SELECT * FROM total;
-- anyrich
.print anyrich
SELECT * FROM anyrich;
